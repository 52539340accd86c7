// Who is kept off the list: line 8's rule as a run reads it, in the words the check gives, and
// TALLY.OPT's rules of levels, names and local calls, each alone and together.
#include "input/leave_off.h"

#include <gtest/gtest.h>

#include <string>

#include "input/level_rule.h"

namespace tally::input {
namespace {

TEST(LevelRuleTest, EachRuleAsTheRunReadsItAndInWords) {
  struct Case {
    const char* rule;
    const char* level;
    bool keptOff;
    const char* words;
  };
  const Case cases[] = {
      {"10<", "9", true, "callers whose security level is below 10"},
      {"10<", "10", false, "callers whose security level is below 10"},
      {"10>", "11", true, "callers whose security level is above 10"},
      {"10=", "10", true, "callers whose security level is exactly 10"},
      {"255=", "254", false, "callers whose security level is exactly 255"},
      {"10 <", "9", true, "callers whose security level is below 10"},
      // The text before the relation's first place is the number: 10<< is 10.
      {"10<<", "5", true, "callers whose security level is below 10"},
      {"<5<", "0", true, "callers whose security level is below 1 (no number stands before <"},
      // What is no number counts as the place where it stops being one.
      {"1x<", "1", true, "callers whose security level is below 2 (\"1x\" is no number: a run"},
      {"<", "0", true, "callers whose security level is below 1 (no number stands before <"},
      {"<", "1", false, "callers whose security level is below 1"},
      {"5<", "N/A", true, "callers whose security level is below 5"},
      {"-1>", "0", true, "callers whose security level is above -1"},
      // No relation at the end: nobody.
      {"10", "1", false, "nobody"},
      {"", "1", false, "nobody"},
      {"1000", "1", false, "nobody"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " / " + c.level);
    const LevelRule rule = ReadLevelRule(c.rule);
    EXPECT_EQ(KeepsOff(rule, c.level), c.keptOff);
    EXPECT_TRUE(LevelRuleInWords(rule).starts_with(c.words)) << LevelRuleInWords(rule);
  }
}

DoorInfoRecord Caller(std::string name, std::string level, std::string speed, int node) {
  DoorInfoRecord caller;
  caller.callerName = std::move(name);
  caller.securityLevel = std::move(level);
  caller.baudText = std::move(speed);
  caller.nodeNumber = static_cast<std::int16_t>(node);
  return caller;
}

TEST(LeaveOffTest, EachRuleAloneAndTogether) {
  ConfigRecord config;
  config.exclusionRule = "10<";
  OptionsRecord none;
  OptionsRecord all;
  all.leaveOffLevels = {"255=", "100>"};
  all.leaveOffNames = {"THE SYSOP", "A_B", "\x82TIENNE"};
  all.leaveOffLocal = true;
  struct Case {
    DoorInfoRecord caller;
    const char* withNone;  // the rule that keeps him off without TALLY.OPT's rules
    const char* withAll;
  };
  const Case cases[] = {
      {Caller("NEW USER", "5", "2400", 1), "level 10<", "level 10<"},
      {Caller("SYSOP", "255", "28800", 1), "", "level 255="},
      {Caller("POWER USER", "101", "28800", 1), "", "level 100>"},
      {Caller("the sysop", "20", "28800", 1), "", "name THE SYSOP"},
      {Caller("  The Sysop  ", "20", "28800", 1), "", "name THE SYSOP"},
      {Caller("THE  SYSOP", "20", "28800", 1), "", ""},  // two blanks: another name
      {Caller("a_b", "20", "28800", 1), "", "name A_B"},
      {Caller("\x90TIENNE", "20", "28800", 1), "", "name \x82TIENNE"},  // é and É
      {Caller("\x1B"
              "SYSOP",
              "20", "28800", 1),
       "", ""},
      {Caller("LUCY", "20", "LOCAL", 0), "", "a local call"},
      {Caller("LUCY", "20", "local", 3), "", "a local call"},
      {Caller("LUCY", "20", "Local", 1), "", "a local call"},
      {Caller("LUCY", "20", "2400", 0), "", ""},  // node 0 with a speed: no local call
      {Caller("LUCY", "20", "LOCALX", 1), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller.callerName + " " + c.caller.securityLevel + " " + c.caller.baudText);
    EXPECT_EQ(RuleLeavingOff(c.caller, config, none), c.withNone);
    EXPECT_EQ(RuleLeavingOff(c.caller, config, all), c.withAll);
  }
}

}  // namespace
}  // namespace tally::input
