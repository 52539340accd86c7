// tally-watch's command line: [--once] [--web DIR] [--as ACCOUNT] DIRECTORY [PROGRAM].
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tally::watch {

struct WatchOptions {
  bool once = false;
  std::string web;        // --web: the web server's directory, as given
  std::string account;    // --as: whom the runs are started as, when not the board's owner
  std::string directory;  // TALLY's directory, as given
  std::string program;    // as given; empty for the default
};

enum class Asked { kWatch, kHelp, kVersion, kUsageError };

// What the arguments (the program's name left out) ask for; with kUsageError, `problem` says
// why.
Asked ReadWatchOptions(const std::vector<std::string>& arguments, WatchOptions& options,
                       std::string& problem);

std::string WatchUsageText();

}  // namespace tally::watch
