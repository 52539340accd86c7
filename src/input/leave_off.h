// Who is kept off the list: the security-level rule of TALLY.CFG's line 8, and TALLY.OPT's
// LEAVE OFF lines.
#pragma once

#include <string>
#include <string_view>

#include "input/config.h"
#include "input/door_info.h"
#include "input/options.h"

namespace tally::input {

// The rule that keeps the caller off the list, in the words the history keeps: line 8 first
// ("level 10<"), then TALLY.OPT's LEAVE OFF LEVEL rules ("level 255="), LEAVE OFF NAME ("name
// THE SYSOP") and LEAVE OFF LOCAL ("a local call"), each in the order of the file; "" where
// none does.
std::string RuleLeavingOff(const DoorInfoRecord& caller, const ConfigRecord& config,
                           const OptionsRecord& options);

// A local call, as the door file marks one: the speed LOCAL (a speed of 0), in any letter case.
// A node 0 alone is none.
bool IsLocalCall(const DoorInfoRecord& caller);

// One caller's name and another's: the same, blanks around them aside, in any letter case (the
// letters of code page 437 too).
bool IsSameName(std::string_view one, std::string_view other);

}  // namespace tally::input
