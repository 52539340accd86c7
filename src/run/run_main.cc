#include "run/run_main.h"

#include <string>
#include <string_view>

#include "display/ansi_display.h"
#include "display/plain_display.h"
#include "input/callers_log.h"
#include "input/config.h"
#include "input/door_info.h"
#include "list/caller_list.h"
#include "platform/command_line.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/run_time_error.h"
#include "run/fatal_error.h"
#include "run/usage.h"
#include "util/picture.h"
#include "util/text.h"

namespace tally::run {

namespace {

// The argument is required, yet the configuration always comes from TALLY.CFG: it is kept as
// the configuration's name and nothing reads it.
std::string configName;

[[noreturn]] void Answer(std::string_view text) {
  if (const int error = platform::WriteBytes(platform::StandardOutput(), text.data(), text.size());
      error != 0) {
    platform::FailOnOsError(error, "write failed", "standard output");
  }
  platform::EndProcess(0);
}

}  // namespace

void RunMain() {
  // A board always passes a file name, so these two exact words can only come from a person;
  // they are answered without touching any file. Every other argument is a run's.
  if (platform::ArgumentCount() == 1 && platform::Argument(1) == "--help") Answer(UsageText());
  if (platform::ArgumentCount() == 1 && platform::Argument(1) == "--version") {
    Answer(VersionLine());
  }
  if (platform::ArgumentCount() < 1) FatalError(kNoArgument);
  configName = util::Cut(util::UpperCaseText(platform::Argument(1)), 12);
  // After the check, so that error 3 alone is stamped with a lower-case am/pm.
  util::UpperCaseAmPm = true;

  input::ReadConfig();
  input::ReadDoorInfo();
  input::ScanCallersLog();
  display::WriteAnsiDisplay();
  display::WritePlainDisplay();
  if (!input::ExcludeCaller) list::UpdateCallerList();
  platform::EndProcess(0);
}

}  // namespace tally::run
