// tally --json and tally --html: the caller list for the board's web page and other tools,
// on standard output. They read TALLY.CFG and TALLY.DAT and write no file.
#pragma once

namespace tally::run {

enum class ExportKind { kJson, kHtml };

// Prints the list as JSON, or as the page that shows the colour screen a run started now would
// write, and ends the process with 0. A TALLY.CFG or TALLY.DAT that cannot be read is one line
// on standard error naming it and the cause, and exit code 1; nothing goes to TALLY.ERR, as a
// web server that calls this must not fill the board's log.
[[noreturn]] void ExportList(ExportKind kind);

}  // namespace tally::run
