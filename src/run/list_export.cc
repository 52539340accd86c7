#include "run/list_export.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "display/html_screen.h"
#include "display/list_json.h"
#include "display/list_screen.h"
#include "files/board_files.h"
#include "files/process_end.h"
#include "files/replacement.h"
#include "files/run_time_error.h"
#include "input/config.h"
#include "input/door_info.h"
#include "input/leave_off.h"
#include "input/options.h"
#include "list/caller_list.h"
#include "list/history_summary.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace tally::run {

namespace {

// One line, exit code 1: what was asked of the run cannot be had, and no file was written.
[[noreturn]] void Cannot(std::string_view what, std::string_view name, int error) {
  const std::string line = "tally: cannot " + std::string(what) + " " + std::string(name) + " (" +
                           platform::DescribeOsError(error) + ")\n";
  platform::WriteBytes(platform::StandardError(), line.data(), line.size());
  files::EndProcess(1);
}

struct Board {
  input::ConfigRecord config;
  list::ListLines lines;
  input::OptionsRecord options;
  bool hasOptions = false;       // TALLY.OPT is there
  list::HistorySummary history;  // where the options keep it
  bool hasDoorCaller = false;    // with TALLY.OPT, where the door file can be read
  display::DoorCaller doorCaller;
  std::string madeAt;
};

// "2027-01-04 21:47", now.
std::string Now() {
  const platform::LocalDateTime now = platform::ReadClock();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute);
  return text;
}

Board ReadBoard() {
  Board board;
  if (const int error = input::ReadConfigFile(board.config); error != 0) {
    Cannot("read", files::kConfigName, error);
  }
  if (const int error = list::ReadListFile(board.lines); error != 0)
    Cannot("read", files::kListName, error);
  const input::OptionsReading options = input::ReadOptionsFile();
  // A run stops where TALLY.OPT cannot be read: the list must not be shown as though it had none.
  if (options.error != 0) Cannot("read", input::kOptionsName, options.error);
  board.options = options.options;
  board.hasOptions = options.found;
  input::DoorInfoRecord door;
  std::string opened;
  if (board.hasOptions &&
      input::ReadDoorInfoFile(board.config.bbsDir + std::string(files::kDoorInfoName), door,
                              opened) == 0) {
    board.hasDoorCaller = true;
    board.doorCaller = {door.callerName, input::RuleLeavingOff(door, board.config, board.options)};
  }
  if (board.options.history) {
    const platform::LocalDateTime today = platform::ReadClock();
    if (const int error = list::SummariseHistory(files::kHistoryName, board.lines, today.year,
                                                 today.month, today.day, board.history);
        error != 0) {
      Cannot("read", files::kHistoryName, error);
    }
  }
  board.madeAt = Now();
  return board;
}

std::string Exported(ExportKind kind, const Board& board) {
  const bool history = board.options.history;
  if (kind == ExportKind::kJson) {
    return display::ListAsJson(board.config, board.lines, history ? &board.history.listed : nullptr,
                               board.hasDoorCaller ? &board.doorCaller : nullptr);
  }
  display::PageOfBoard about;
  about.history = history ? &board.history : nullptr;
  about.madeAt = board.madeAt;
  about.refresh = board.options.pageRefresh;
  return display::RenderHtmlPage(board.config, board.lines, about);
}

// The file at `path` replaced by `bytes` as PublishList says; a failure is the run-time error,
// and the end of the process removes the temporary.
void Publish(const std::string& path, const std::string& bytes) {
  files::Replacement file;
  if (const int error = files::CreateReplacement(file, path, files::Permissions::kPublished);
      error != 0) {
    files::FailOnOsError(error, "cannot create", path);
  }
  files::WriteText(file, bytes);
  files::CommitReplacement(file, files::Durability::kDurable);
}

}  // namespace

void ExportList(ExportKind kind) {
  const std::string text = Exported(kind, ReadBoard());
  if (const int error = platform::WriteBytes(platform::StandardOutput(), text.data(), text.size());
      error != 0) {
    files::FailOnOsError(error, "write failed", "standard output");
  }
  files::EndProcess(0);
}

void PublishList(std::string_view directory) {
  const Board board = ReadBoard();
  // A directory that is not there is a mistake in the command, not a failure of a file: the
  // run-time error's number would be 2, the code of a usage error.
  bool takesNewFiles = false;
  if (const int error = platform::CheckDirectory(directory, takesNewFiles); error != 0) {
    Cannot("publish into", directory, error);
  }
  std::string place(directory);
  if (!place.empty() && place.back() != '/' && place.back() != '\\') place += '/';
  const std::string page = place + "lastcallers.html";
  const std::string data = place + "lastcallers.json";
  Publish(page, Exported(ExportKind::kHtml, board));
  Publish(data, Exported(ExportKind::kJson, board));
  files::EndProcess(0);
}

}  // namespace tally::run
