// tally-watch: the runs of tally for the triggers a board's batch files leave in its directory.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/watch.h"
#include "watch/watch_options.h"

namespace tally::watch {

// A trigger that could not be claimed: which file it was, since when, whether that file was
// reported, and when the name last was.
struct Refusal {
  std::uint64_t identity = 0;
  long long firstMs = 0;
  bool reported = false;
  long long reportedMs = -1;
};

struct Watcher {
  platform::BoardDirectory board;  // opened once at the start; board.path in the report
  std::string program;             // absolute, resolved once at the start
  std::string web;                 // likewise; empty without --web
  bool once = false;
  bool alone = false;  // the one watcher of the board, by its lock
  platform::WatchAccount account;
  bool failed = false;        // a run or a publishing failed
  bool reportBroken = false;  // standard output took a line only in part, or not at all
  std::string lost;           // why the board is no longer served ("" while it is)
  // Keyed by trigger names, of which there are at most 256 (TALLY.RUN in every letter case).
  std::map<std::string, Refusal> refused;
  std::set<std::string> notRegular;  // reported once, for as long as the watcher runs
};

// Takes the account and resolves what the options name, once, before anything else: false
// with the reason when the watcher must not start (exit code 2).
bool PrepareWatcher(const WatchOptions& options, Watcher& watcher, std::string& problem);

// One report line on standard output.
void Report(Watcher& watcher, const std::string& outcome);

// The trigger names that stand in the directory now.
std::vector<std::string> TriggersThere(const Watcher& watcher);

// Runs for every trigger among `names` (any other name is passed over), one after the other,
// until none is left, a stop is asked for or the board is lost (`lost`); true when one is
// there that may be claimed a moment later (another program holds it).
bool RunPending(Watcher& watcher, std::vector<std::string> names);

// With --web: tally --publish into the web directory.
void Publish(Watcher& watcher);

// The whole program: exit code.
int WatchMain(const std::vector<std::string>& arguments);

}  // namespace tally::watch
