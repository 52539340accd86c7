/*
 * Builds the two texts tally gives about itself, the help and the version line, and leaves the
 * printing to the caller. RunMain's option check writes them to standard output and ends with exit
 * code 0, and it asks for them only when the option is the sole argument. Both texts end in a
 * newline, because they are written byte for byte as returned.
 */
#include "run/usage.h"

#include "platform/process.h"

namespace tally::run {

// The result is an owned string because its last line is put together at run time from what
// platform::ManualOf gives for "tally". The options are described here by hand, apart from the
// code that reads them: a change to what ReadQuery accepts after --history, or to the file names
// PublishList writes, needs the same change in this text.
std::string UsageText() {
  // Adjacent literals join into one with nothing between them, so each line carries its own \n,
  // and the spaces inside the quotes are the columns the reader sees.
  return std::string(
             "Usage: tally NAME\n"
             "\n"
             "Run by a Marigold-family bulletin board after each call, in the directory that\n"
             "holds TALLY.CFG and TALLY.DAT. Puts the caller described by the host's\n"
             "MGDOORS.DAT and CALLERS.TMP at the head of the caller list TALLY.DAT and writes\n"
             "the list as two display screens: an ANSI colour one (.CLR) and a plain one\n"
             "(.BBS).\n"
             "\n"
             "NAME is required and may be any text; the configuration is always TALLY.CFG in\n"
             "the current directory, and the host's files are found through its line 7.\n"
             "A run that cannot go on shows an error screen on the console and adds an entry\n"
             "to TALLY.ERR. TALLY.OPT, beside TALLY.CFG, may hold TALLY's own options, such\n"
             "as HISTORY = ON to number every call and keep it in TALLY.HIS.\n"
             "\n"
             "  -h, -?, /?, --help  show this text and exit\n"
             "  -V, --version       show the version and exit\n"
             "  --check             check the board in the current directory, writing\n"
             "                      nothing: how TALLY.CFG reads, the files, the problems\n"
             "                      and their fixes; exit code 0 when a run would complete,\n"
             "                      1 when not\n"
             "  --mend              make the changes --check can make safely: line ends and\n"
             "                      UTF-8 of TALLY.CFG and TALLY.DAT; TALLY.DAT replaced\n"
             "                      whole, TALLY.CFG written over in place, each keeping\n"
             "                      what guards it; exit code 0 when nothing is left to\n"
             "                      mend and a run would then complete, 1 when not\n"
             "  --json              print the caller list as JSON, for other tools\n"
             "  --html              print the colour screen as a web page\n"
             "  --publish DIR       write both into the web server's directory DIR, as\n"
             "                      lastcallers.html and lastcallers.json, each replaced\n"
             "                      whole\n"
             "  --history           print the board's calls from TALLY.HIS, newest first;\n"
             "                      --name TEXT for a caller's, --since YYYY-MM-DD for a\n"
             "                      day's and after, --json for data\n"
             "\n"
             "Each is answered only as the one argument (--publish with its directory,\n"
             "--history with its own), and touches no file but those of --mend and\n"
             "--publish; any other argument that begins with - or -- and a letter is refused\n"
             "(exit code 2).\n"
             "Every other argument, a file name or a number, makes a run.\n"
             "\n") +
         platform::ManualOf("tally") + " tells the rest.\n";
}

// TALLY_VERSION has to be a string literal, since it is joined with its neighbours at compile
// time; a bare number would not compile. With "9.9" the line reads "tally 9.9". The view stays
// valid for the whole process, as literals have static storage.
std::string_view VersionLine() { return "tally " TALLY_VERSION "\n"; }

}  // namespace tally::run
