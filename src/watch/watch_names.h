// The names the board's batch files leave for the watcher: exact, in any letter case, as DOS
// knows no case but the host's drive keeps whatever it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tally::watch {

// TALLY.RUN: the trigger for one run.
bool IsTriggerName(std::string_view name);

// TALLY.W and one or more digits (TALLY.W1 for node 1): a batch waits while it is there.
bool IsWaitFileName(std::string_view name);

// The name a trigger is renamed to when this watcher claims it, from a number nobody can
// foresee: no name that another account made beforehand stands in its way. Never a trigger's
// or a wait file's name.
std::string ClaimName(std::uint64_t number);

}  // namespace tally::watch
