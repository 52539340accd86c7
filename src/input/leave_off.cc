/*
 * Looks for a rule that keeps the caller off the list and returns it in words. The text doubles as
 * the verdict: the first match ends the search, and an empty string means that none matched.
 */
#include "input/leave_off.h"

#include "input/level_rule.h"
#include "util/text.h"

namespace tally::input {

bool IsLocalCall(const DoorInfoRecord& caller) {
  return util::UpperCaseText(util::TrimBoth(caller.baudText)) == "LOCAL";
}

bool IsSameName(std::string_view one, std::string_view other) {
  return util::UpperCaseText(util::TrimBoth(one)) == util::UpperCaseText(util::TrimBoth(other));
}

std::string RuleLeavingOff(const DoorInfoRecord& caller, const ConfigRecord& config,
                           const OptionsRecord& options) {
  if (KeepsOff(ReadLevelRule(config.exclusionRule), caller.securityLevel)) {
    return "level " + config.exclusionRule;
  }
  for (const std::string& rule : options.leaveOffLevels) {
    // The rule is returned as written, not as its parsed limit: "255=" gives "level 255=".
    if (KeepsOff(ReadLevelRule(rule), caller.securityLevel)) return "level " + rule;
  }
  for (const std::string& name : options.leaveOffNames) {
    if (IsSameName(name, caller.callerName)) return "name " + name;
  }
  if (options.leaveOffLocal && IsLocalCall(caller)) return "a local call";
  return "";
}

}  // namespace tally::input
