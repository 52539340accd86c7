// tally --json and tally --html: the caller list for the board's web page and other tools,
// on standard output. They read TALLY.CFG and TALLY.DAT and write no file. tally --publish
// puts both into a web server's directory.
#pragma once

#include <string_view>

namespace tally::run {

enum class ExportKind { kJson, kHtml };

// Prints the list as JSON, or as the page that shows the colour screen a run started now would
// write, and ends the process with 0. A TALLY.CFG or TALLY.DAT that cannot be read is one line
// on standard error naming it and the cause, and exit code 1; nothing goes to TALLY.ERR, as a
// web server that calls this must not fill the board's log.
[[noreturn]] void ExportList(ExportKind kind);

// Writes the page and the JSON as lastcallers.html and lastcallers.json into `directory`, each
// as a new file under a name no one can foresee, created by this run alone and never through a
// link, readable by all, written whole and synced, then renamed over its name (a link there is
// replaced, not followed) and the rename synced: a reader always gets a whole page, whoever
// else writes the directory. Ends with 0; reading fails as for ExportList, and so does a
// directory that is not there or no directory; writing fails with the run-time error.
[[noreturn]] void PublishList(std::string_view directory);

}  // namespace tally::run
