// The caller-number screens, which a board shows at logon where the history is kept: "You are
// caller number N" for the next call, and the board's calls in all and today; framed as the
// two list screens are, in the board's colours (.CLR) and plain (.BBS).
#pragma once

#include <cstdint>
#include <string>

#include "display/screen_model.h"
#include "input/config.h"

namespace tally::display {

struct CallCounts {
  std::uint64_t next = 1;   // the number the next call gets
  std::uint64_t total = 0;  // the calls the history has numbered
  std::uint64_t today = 0;  // of them, the calls of the run's date
};

Screen DescribeNumberScreen(const input::ConfigRecord& config, const CallCounts& counts,
                            bool colour);

// Writes both files beside the list screens, as displayName's are written; one that cannot
// be written is said on the console and left, as the call is recorded all the same.
void WriteNumberScreens(const input::ConfigRecord& config, const std::string& name,
                        const CallCounts& counts);

}  // namespace tally::display
