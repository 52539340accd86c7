/*
 * Parses a security-level rule into a LevelRule, which is then either applied to a caller's level
 * or put into words, so that both rest on the same limit. A relation of 0 stands for a rule that
 * keeps nobody off.
 */
#include "input/level_rule.h"

#include "util/integer.h"

namespace tally::input {

namespace {

// The value is used whether or not the text is a number: where it is none, the place where it
// stops being one.
std::int16_t LenientValue(std::string_view text, bool& isNumber) {
  std::int16_t value = 0;
  isNumber = util::ParseInteger(text, value);
  return value;
}

}  // namespace

LevelRule ReadLevelRule(std::string_view rule) {
  LevelRule read;
  // Must come before back(), which has no defined result on an empty view.
  if (rule.empty()) return read;
  const char relation = rule.back();
  if (relation != '<' && relation != '=' && relation != '>') return read;
  read.relation = relation;
  // The last character is the relation, so find always succeeds: "10<" leaves "10", and "<" alone
  // leaves an empty text.
  read.limitText = rule.substr(0, rule.find(relation));
  read.limit = LenientValue(read.limitText, read.limitIsNumber);
  return read;
}

bool KeepsOff(const LevelRule& rule, std::string_view securityLevel) {
  // Filled but not consulted: an empty level counts as 1, so the rule "10<" keeps that caller off.
  bool isNumber = true;
  const std::int16_t level = LenientValue(securityLevel, isNumber);
  switch (rule.relation) {
    case '<': return level < rule.limit;
    case '=': return level == rule.limit;
    case '>': return level > rule.limit;
    default: return false;
  }
}

std::string LevelRuleInWords(const LevelRule& rule) {
  if (rule.relation == 0) return "nobody";
  const char* relation = rule.relation == '<'   ? "below "
                         : rule.relation == '=' ? "exactly "
                                                : "above ";
  std::string words =
      std::string("callers whose security level is ") + relation + std::to_string(rule.limit);
  if (!rule.limitIsNumber) {
    words += rule.limitText.empty()
                 ? " (no number stands before " + std::string(1, rule.relation) +
                       ", which a run reads as 1)"
                 : " (\"" + rule.limitText + "\" is no number: a run reads it as " +
                       std::to_string(rule.limit) + ", the place where it stops being one)";
  }
  return words;
}

}  // namespace tally::input
