#include "run/list_export.h"

#include <string>
#include <string_view>

#include "display/colour_screen.h"
#include "display/html_screen.h"
#include "display/list_json.h"
#include "input/config.h"
#include "list/caller_list.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/run_time_error.h"

namespace tally::run {

namespace {

[[noreturn]] void CannotRead(std::string_view name, int error) {
  const std::string line =
      "tally: cannot read " + std::string(name) + " (" + platform::DescribeOsError(error) + ")\n";
  platform::WriteBytes(platform::StandardError(), line.data(), line.size());
  platform::EndProcess(1);
}

}  // namespace

void ExportList(ExportKind kind) {
  input::ConfigRecord config;
  if (const int error = input::ReadConfigFile(config); error != 0) CannotRead("TALLY.CFG", error);
  list::ListLines lines;
  if (const int error = list::ReadListFile(lines); error != 0) CannotRead("TALLY.DAT", error);

  const std::string text =
      kind == ExportKind::kJson
          ? display::ListAsJson(config, lines)
          : display::RenderHtmlPage(display::DescribeColourScreen(config, lines), config.bbsTitle);
  if (const int error = platform::WriteBytes(platform::StandardOutput(), text.data(), text.size());
      error != 0) {
    platform::FailOnOsError(error, "write failed", "standard output");
  }
  platform::EndProcess(0);
}

}  // namespace tally::run
