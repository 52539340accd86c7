#include "files/fatal_error.h"

#include <array>
#include <string>
#include <string_view>

#include "files/board_files.h"
#include "files/clock_pictures.h"
#include "files/log_file.h"
#include "files/process_end.h"
#include "files/run_time_error.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "util/picture.h"
#include "util/text.h"

namespace tally::files {

namespace {

constexpr int kLeftColumn = 13;
constexpr int kBannerFirstRow = 5;
constexpr int kMessageRow = 12;
constexpr int kHaltingRow = 14;
constexpr int kLightGreen = 10;
constexpr int kWhite = 15;
constexpr int kBlack = 0;

constexpr std::string_view kLogName = kErrorLogName;
constexpr std::string_view kLogHeader = "** Marigold Last Ten Callers Error Log **";
constexpr std::string_view kLogPrefix = "Specific Error ====> ";

// ERROR! in block letters, code page 437.
constexpr std::array<std::string_view, 6> kBanner = {
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xBB   \xDB\xDB\xDB\xDB\xDB\xDB\xBB    "
    "\xDB\xDB\xDB\xDB\xDB\xDB\xBB     \xDB\xDB\xDB\xDB\xDB\xDB\xBB    "
    "\xDB\xDB\xDB\xDB\xDB\xDB\xBB     \xDB\xDB\xBB",
    "\xDB\xDB\xC9\xCD\xCD\xCD\xCD\xBC   \xDB\xDB\xC9\xCD\xCD\xDB\xDB\xBB   "
    "\xDB\xDB\xC9\xCD\xCD\xDB\xDB\xBB   \xDB\xDB\xC9\xCD\xCD\xCD\xDB\xDB\xBB   "
    "\xDB\xDB\xC9\xCD\xCD\xDB\xDB\xBB    \xDB\xDB\xBA",
    "\xDB\xDB\xDB\xDB\xDB\xBB     \xDB\xDB\xDB\xDB\xDB\xDB\xC9\xBC   "
    "\xDB\xDB\xDB\xDB\xDB\xDB\xC9\xBC   \xDB\xDB\xBA   \xDB\xDB\xBA   "
    "\xDB\xDB\xDB\xDB\xDB\xDB\xC9\xBC    \xDB\xDB\xBA",
    "\xDB\xDB\xC9\xCD\xCD\xBC     \xDB\xDB\xC9\xCD\xCD\xDB\xDB\xBB   "
    "\xDB\xDB\xC9\xCD\xCD\xDB\xDB\xBB   \xDB\xDB\xBA   \xDB\xDB\xBA   "
    "\xDB\xDB\xC9\xCD\xCD\xDB\xDB\xBB    \xC8\xCD\xBC",
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xBB   \xDB\xDB\xBA  \xDB\xDB\xBA   "
    "\xDB\xDB\xBA  \xDB\xDB\xBA   \xC8\xDB\xDB\xDB\xDB\xDB\xDB\xC9\xBC   "
    "\xDB\xDB\xBA  \xDB\xDB\xBA    \xDB\xDB\xBB",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC   \xC8\xCD\xBC  \xC8\xCD\xBC   "
    "\xC8\xCD\xBC  \xC8\xCD\xBC    \xC8\xCD\xCD\xCD\xCD\xCD\xBC    "
    "\xC8\xCD\xBC  \xC8\xCD\xBC    \xC8\xCD\xBC",
};

struct ErrorTexts {
  std::string screen;
  std::string log;
};

ErrorTexts TextsFor(FatalErrorCode code, std::string_view displayName) {
  const std::string name(displayName);
  switch (code) {
    case kNoConfigFile: return {"Not Able To Locate CFG File!", "Unable To Locate TALLY.CFG File."};
    case kNoDoorInfoFile:
      return {"Not Able To Locate MGDOORS.DAT File!", "Unable To Locate MGDOORS.DAT File."};
    case kNoArgument:
      return {"CONFIG File Name Must Be On Command Line!", "CONFIG File Name Not On Command Line."};
    case kCannotCreateAnsiDisplay:
      return {"Error In Creating " + name + " .CLR Display File",
              "Error In Creating " + name + " .CLR Display File"};
    case kCannotCreatePlainDisplay:
      return {"Error In Creating " + name + " .BBS Display File",
              "Error In Creating " + name + " .BBS Display File"};
    case kNoCallersLog:
      return {"Not Able To Locate CALLERS.TMP File!", "Unable To Locate CALLERS.TMP File."};
    case kCannotOpenCallerList:
      return {"Not Able To Open TALLY.DAT File!", "Unable To Open TALLY.DAT File."};
    case kCannotCreateListTemporary:
      return {"Not Able To Create LASTCALL.TMP File!", "Unable To Create LASTCALL.TMP File."};
    case kCallerListHeld:
      return {"TALLY.DAT Is Held By Another Run!", "TALLY.DAT Held Too Long By Another Run."};
    case kCannotLockCallerList:
      return {"Not Able To Lock TALLY.DAT File!", "Unable To Lock TALLY.DAT File."};
  }
  return {};
}

void WriteLogLine(LogFile& log, std::string_view text) {
  WriteText(log, text);
  EndLine(log);
}

// The screen: the banner in block letters, the message and the last line, on a terminal; one
// line on standard error without one (a watcher, a service, cron), where block letters would
// be six lines of a log.
void PaintBanner() {
  platform::ClearScreen();
  platform::SetBackground(kBlack);
  platform::SetForeground(kLightGreen);
  for (std::size_t row = 0; row < kBanner.size(); ++row) {
    platform::MoveCursor(kLeftColumn, kBannerFirstRow + static_cast<int>(row));
    platform::WriteConsoleText(kBanner[row]);
    platform::EndConsoleLine();
  }
  platform::SetForeground(kWhite);
}

// The log to add the entry to: opened for appending, or made whole with its header where it is
// not there. A log that exists but cannot be opened stays closed: the first write then ends the
// run with "file not open for output", and the log gains nothing.
void OpenLog(LogFile& log) {
  log.text.name = kLogName;  // named for the run-time error even when it stays closed
  // A new log appears whole, header first, only when this run's entry is in it.
  if (platform::IsNoSuchFile(AppendText(log, kLogName)) && log.text.failedCall == kOpenFailed) {
    CreateText(log, kLogName, kLogHeader);
  }
}

void WriteEntry(LogFile& log, std::string_view message) {
  WriteLogLine(log, std::string(53, ' '));
  WriteLogLine(
      log, "Error Time / Date => " + FormatNow("hh:mm:ss te") + " - " + FormatToday("mm/dd/yy"));
  WriteLogLine(log, std::string(kLogPrefix) + std::string(message));
}

}  // namespace

std::string FatalScreenMessage(FatalErrorCode code, std::string_view displayName) {
  return TextsFor(code, displayName).screen;
}

void FatalError(FatalErrorCode code, std::string_view displayName) {
  // The display name comes from the configuration: its control characters show as blanks.
  ErrorTexts texts = TextsFor(code, displayName);
  texts.screen = util::BlankControlCharacters(texts.screen);
  texts.log = util::BlankControlCharacters(texts.log);
  const bool painted = platform::ConsoleIsTerminal();
  const std::string line = "tally: " + texts.screen;
  if (painted) PaintBanner();

  LogFile log;
  OpenLog(log);
  if (painted) {
    platform::MoveCursor(kLeftColumn, kMessageRow);
    platform::WriteConsoleText(texts.screen);
    platform::EndConsoleLine();
  } else if (!log.text.open) {
    // The run-time error that follows says why the log does not have it.
    platform::WriteConsoleText(line);
    platform::EndConsoleLine();
  }
  // A log that could not be made, or whose end could not be read: the sysop has read what went
  // wrong first, and now reads why it is not in the log.
  if (log.text.failure != 0 && log.text.failedCall != kOpenFailed) {
    FailOnOsError(log.text.failure, log.text.failedCall, kLogName);
  }
  WriteEntry(log, texts.log);

  if (painted) {
    platform::MoveCursor(kLeftColumn, kHaltingRow);
    platform::WriteConsoleText("Program Halting!!!");
    platform::WriteBell();
  } else {
    platform::WriteConsoleText(line + " Program Halting!!!");
  }
  platform::EndConsoleLine();

  CloseText(log);
  EndProcess(0);
}

}  // namespace tally::files
