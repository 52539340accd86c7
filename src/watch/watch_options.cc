/*
 * Sorts the command line into options and operands, and supplies the help text. ReadWatchOptions
 * walks the words once: options take effect as they are met, operands are gathered, and their
 * number is checked at the end. `options` may therefore be partly filled when a later word turns
 * out wrong, so its content counts with kWatch alone. Whether the directory or the program exists
 * is not looked at here.
 */
#include "watch/watch_options.h"

#include "platform/process.h"

namespace tally::watch {

Asked ReadWatchOptions(const std::vector<std::string>& arguments, WatchOptions& options,
                       std::string& problem) {
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& word = arguments[at];
    // An empty word and a lone "-" are operands, and so is whatever follows "--": a directory
    // named "-x" can be given as "-- -x".
    if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
      operands.push_back(word);
      continue;
    }
    // Help and version count as the sole argument; beside other words they end in the last branch,
    // as a usage error.
    const bool alone = arguments.size() == 1;
    if (word == "--") {
      optionsEnded = true;
    } else if ((word == "--help" || word == "-h") && alone) {
      return Asked::kHelp;
    } else if ((word == "--version" || word == "-V") && alone) {
      return Asked::kVersion;
    } else if (word == "--once") {
      options.once = true;
    } else if ((word == "--web" || word == "--as") && at + 1 < arguments.size() &&
               !arguments[at + 1].empty()) {
      (word == "--web" ? options.web : options.account) = arguments[++at];
    } else if (word == "--web" || word == "--as") {
      // Reached when the option is the last word or the next one is empty. Any other next word is
      // taken as the value, even one that starts with "-": "--web --once" sets web to "--once".
      problem = word + " needs a value";
      return Asked::kUsageError;
    } else {
      problem = word + " is not an option of tally-watch";
      return Asked::kUsageError;
    }
  }
  if (operands.empty() || operands.size() > 2) {
    problem = operands.empty() ? "the board's directory is missing" : "too many arguments";
    return Asked::kUsageError;
  }
  options.directory = operands[0];
  // With one operand `program` keeps its empty value, which stands for the default.
  if (operands.size() == 2) options.program = operands[1];
  return Asked::kWatch;
}

std::string WatchUsageText() {
  return std::string(
             "Usage: tally-watch [--once] [--web WEBDIR] [--as ACCOUNT] DIRECTORY [PROGRAM]\n"
             "\n"
             "For a board inside a DOS emulator: runs PROGRAM (default: the tally beside this\n"
             "program, else the one on the PATH) as \"tally TALLY.CFG\" in DIRECTORY, TALLY's\n"
             "own directory, each time the board's after-call batch leaves the trigger file\n"
             "TALLY.RUN there, and reports each run on one line: the time, the directory, and\n"
             "\"done\" or \"failed\" with the reason.\n"
             "\n"
             "  --once         run for a trigger that is there now, then exit: 0 when every\n"
             "                 run completed, 1 when one failed or a trigger was left alone\n"
             "  --web WEBDIR   after each run, and once at the start, publish the list into\n"
             "                 WEBDIR (tally --publish): lastcallers.html and .json\n"
             "  --as ACCOUNT   started as root, serve the board as ACCOUNT (never root);\n"
             "                 without it, as the owner of DIRECTORY\n"
             "  -h, --help     show this text and exit\n"
             "  -V, --version  show the version and exit\n"
             "\n"
             "A batch that must wait for its run creates TALLY.W<node> (TALLY.W1 on node 1)\n"
             "before the trigger and waits while that file exists; the watcher removes it\n"
             "when the run has ended. One watcher serves a directory; a second one refuses to\n"
             "start (exit code 2), as it does for a DIRECTORY without TALLY.CFG or a PROGRAM\n"
             "that another account than root and the one served could change. A stop signal\n"
             "lets the run in progress finish first.\n") +
         platform::ManualOf("tally-watch") + " tells the rest.\n";
}

}  // namespace tally::watch
