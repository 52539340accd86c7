// A security-level rule, as TALLY.CFG's line 8 holds one (and TALLY.OPT's LEAVE OFF LEVEL): a
// number and <, = or >, read as a run reads it. The one reading of a rule: the run applies it,
// and tally --check and the history say it in these words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tally::input {

struct LevelRule {
  char relation = 0;          // '<', '=' or '>'; 0 where the rule keeps nobody off
  std::int16_t limit = 0;     // what the caller's level is compared with
  bool limitIsNumber = true;  // false: the text before the relation is no number, and the
                              // limit is where it stops being one (1 for no text at all)
  std::string limitText;      // that text, as the rule holds it
};

// The rule's last character decides: "<", "=" or ">" compare the level with the number before
// that character's first place in the rule; anything else keeps nobody off.
LevelRule ReadLevelRule(std::string_view rule);

// Whether the rule keeps a caller of that security level (as the door file gives it) off the
// list; a level that is no number counts as the place where it stops being one.
bool KeepsOff(const LevelRule& rule, std::string_view securityLevel);

// The callers the rule keeps off, in words: "callers whose security level is below 10", with
// how a number that is no number is read; "nobody" for a rule that keeps nobody off.
std::string LevelRuleInWords(const LevelRule& rule);

}  // namespace tally::input
