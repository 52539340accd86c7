// tally-watch: the runs of tally for the triggers a board's batch files leave in its directory.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/watch.h"
#include "watch/watch_options.h"

namespace tally::watch {

struct Watcher {
  std::string directory;  // absolute, resolved once at the start
  std::string program;    // likewise
  std::string web;        // likewise; empty without --web
  bool once = false;
  bool alone = false;  // the one watcher of the board, by its lock
  platform::RunAccount account;
  bool failed = false;  // a run or a publishing failed
  // Triggers that could not be claimed: when first seen so, and whether reported.
  std::map<std::pair<std::string, std::uint64_t>, std::pair<long long, bool>> unclaimed;
  unsigned claims = 0;
};

// Resolves what the options name, once, before anything else: false with the reason when the
// watcher must not start (exit code 2).
bool PrepareWatcher(const WatchOptions& options, Watcher& watcher, std::string& problem);

// One report line on standard output.
void Report(const Watcher& watcher, const std::string& outcome);

// Runs for every trigger there now, one after the other, until none is left; true when a
// trigger is there that may be claimed a moment later (one that another program holds).
bool RunPending(Watcher& watcher);

// With --web: tally --publish into the web directory.
void Publish(Watcher& watcher);

// The whole program: exit code.
int WatchMain(const std::vector<std::string>& arguments);

}  // namespace tally::watch
