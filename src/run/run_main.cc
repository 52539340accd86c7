#include "run/run_main.h"

#include <string>
#include <string_view>
#include <vector>

#include "display/screen_files.h"
#include "files/fatal_error.h"
#include "files/process_end.h"
#include "files/run_time_error.h"
#include "input/callers_log.h"
#include "input/config.h"
#include "input/door_info.h"
#include "input/options.h"
#include "list/caller_list.h"
#include "platform/command_line.h"
#include "platform/file_system.h"
#include "run/history_command.h"
#include "run/list_export.h"
#include "run/record_call.h"
#include "run/usage.h"
#include "util/picture.h"
#include "util/text.h"

namespace tally::run {

namespace {

// The argument is required, yet the configuration always comes from TALLY.CFG: it is kept as
// the configuration's name and nothing reads it.
std::string configName;

[[noreturn]] void Say(platform::FileHandle stream, std::string_view name, std::string_view text,
                      int exitCode) {
  if (const int error = platform::WriteBytes(stream, text.data(), text.size()); error != 0) {
    files::FailOnOsError(error, "write failed", name);
  }
  files::EndProcess(exitCode);
}

// "-x", "--xyz" or a DOS "/?": what a person types to ask, never a board's file name (nor a
// number, such as "-1").
bool LooksLikeAnOption(std::string_view argument) {
  if (argument == "-?" || argument == "/?") return true;
  const std::size_t dashes = argument.starts_with("--") ? 2 : argument.starts_with("-") ? 1 : 0;
  if (dashes == 0 || argument.size() <= dashes) return false;
  const char first = argument[dashes];
  return (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
}

// A person exploring is answered without touching any file: the usage text, the version, or a
// usage error (exit code 2). A board passes a file name, so every other argument is a run's.
void AnswerAnOption() {
  if (platform::ArgumentCount() < 1) return;
  const std::string argument = platform::Argument(1);
  if (!LooksLikeAnOption(argument)) return;
  if (argument == "--publish") {
    if (platform::ArgumentCount() == 2 && !platform::Argument(2).empty()) {
      PublishList(platform::Argument(2));
    }
    Say(platform::StandardError(), "standard error",
        "tally: --publish takes one argument, the web server's directory; see tally --help\n", 2);
  }
  if (argument == "--history") {
    std::vector<std::string> rest;
    for (int n = 2; n <= platform::ArgumentCount(); ++n)
      rest.push_back(platform::ArgumentInCp437(n));
    ListHistory(rest);
  }
  const bool alone = platform::ArgumentCount() == 1;
  if (alone && (argument == "-h" || argument == "-?" || argument == "/?" || argument == "--help")) {
    Say(platform::StandardOutput(), "standard output", UsageText(), 0);
  }
  if (alone && (argument == "-V" || argument == "--version")) {
    Say(platform::StandardOutput(), "standard output", VersionLine(), 0);
  }
  if (alone && argument == "--json") ExportList(ExportKind::kJson);
  if (alone && argument == "--html") ExportList(ExportKind::kHtml);
  const std::string problem = alone ? " is not an option of tally" : " takes no other argument";
  Say(platform::StandardError(), "standard error",
      "tally: " + util::BlankControlCharacters(argument) + problem + "; see tally --help\n", 2);
}

}  // namespace

void RunMain() {
  AnswerAnOption();
  if (platform::ArgumentCount() < 1) files::FatalError(files::kNoArgument);
  configName = util::Cut(util::UpperCaseText(platform::Argument(1)), 12);
  // After the check, so that error 3 alone is stamped with a lower-case am/pm.
  util::UpperCaseAmPm = true;

  input::ReadConfig();
  input::ReadOptions();  // TALLY's own, beside TALLY.CFG; without it, nothing changes
  input::ReadDoorInfo();
  input::ScanCallersLog();
  display::WriteScreens();
  if (input::Options.history) {
    RecordCallWithHistory();
  } else if (!input::ExcludeCaller) {
    list::UpdateCallerList();
  }
  files::EndProcess(0);
}

}  // namespace tally::run
