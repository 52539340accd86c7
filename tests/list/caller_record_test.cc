/*
 * Checks the text line that stands for one caller, in both directions: built from a door record
 * and a call's time and date, then split into seven fields again. The writer's tests compare whole
 * lines, and one test feeds a written line to the reader. The last test gives the reader lines the
 * writer would not make, to fix how words move when a field is empty or holds the separator.
 */
#include "list/caller_record.h"

#include <gtest/gtest.h>

#include <string>

namespace tally::list {
namespace {

input::DoorInfoRecord Door(std::string name, std::string from, std::string baud, std::string ec,
                           std::int16_t node) {
  input::DoorInfoRecord door;
  door.callerName = std::move(name);
  door.callingFrom = std::move(from);
  door.baudText = std::move(baud);
  door.ecText = std::move(ec);
  door.nodeNumber = node;
  return door;
}

const input::NewCallerRecord kCall{" 2:35 PM", "Mar 07"};

TEST(FormatCallerLineTest, SevenFieldsSeparatedByUnderscores) {
  struct Case {
    input::DoorInfoRecord door;
    std::string want;
  };
  // The writer keeps the line at seven words: an empty field becomes one space, and each "_" or
  // control character becomes one space, so "\x7F\x01" gives two.
  const Case cases[] = {
      {Door("JOHN SMITH", "SPRINGFIELD", "2400", "EC", 3),
       "JOHN SMITH_SPRINGFIELD_ 2:35 PM_Mar 07_2400_EC_3"},
      {Door("A", "B", "LOCAL", "  ", 0), "A_B_ 2:35 PM_Mar 07_LOCAL_  _0"},
      {Door("A", "B", "9600", "  ", -3), "A_B_ 2:35 PM_Mar 07_9600_  _-3"},
      {Door("A", "B", "9600", "  ", 1234), "A_B_ 2:35 PM_Mar 07_9600_  _1234"},
      // Empty fields and "_" or control characters would shift the line when read back.
      {Door("A", "", "", "  ", 1), "A_ _ 2:35 PM_Mar 07_ _  _1"},
      {Door("JOHN_SMITH", "X", "2400", "EC", 1), "JOHN SMITH_X_ 2:35 PM_Mar 07_2400_EC_1"},
      {Door("EVIL\x1B[2J", "\x7F\x01", "24\r0", "EC", 1), "EVIL [2J_  _ 2:35 PM_Mar 07_24 0_EC_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatCallerLine(c.door, kCall), c.want);
  }
}

TEST(FormatCallerLineTest, TheWrittenLineReadsBackFieldForField) {
  // What comes back is the cleaned text, not the input: "A_B" returns as "A B" and the empty place
  // as " ".
  const std::string line = FormatCallerLine(Door("A_B", "", "0", "  ", -1), kCall);
  const CallerRecord back = SplitCallerLine(line);
  EXPECT_EQ(back.callerName, "A B");
  EXPECT_EQ(back.callingFrom, " ");
  EXPECT_EQ(back.timeOn, " 2:35 PM");
  EXPECT_EQ(back.callDate, "Mar 07");
  EXPECT_EQ(back.baudText, "0");
  EXPECT_EQ(back.ecText, "  ");
  EXPECT_EQ(back.nodeNumber, "-1");
}

TEST(SplitCallerLineTest, OldLinesReadByTheWordRule) {
  // An empty field is no word: the later fields move one place to the left.
  CallerRecord shifted = SplitCallerLine("A__ 2:35 PM_Mar 07_2400_EC_3");
  EXPECT_EQ(shifted.callingFrom, " 2:35 PM");
  EXPECT_EQ(shifted.timeOn, "Mar 07");
  EXPECT_EQ(shifted.nodeNumber, "");
  // A "_" inside a field: one place to the right, and the node is not read.
  shifted = SplitCallerLine("JOHN_SMITH_X_ 2:35 PM_Mar 07_2400_EC_3");
  EXPECT_EQ(shifted.callerName, "JOHN");
  EXPECT_EQ(shifted.callingFrom, "SMITH");
  EXPECT_EQ(shifted.timeOn, "X");
  EXPECT_EQ(shifted.nodeNumber, "EC");
  // Each field is cut to its length.
  const CallerRecord cut = SplitCallerLine(std::string(30, 'n') + "_" + std::string(30, 'f') +
                                           "_123456789_1234567_123456_ECX_12345");
  // A field too long loses its tail, which does not spill into the next: "12345" as node gives
  // "123".
  EXPECT_EQ(cut.callerName, std::string(22, 'n'));
  EXPECT_EQ(cut.callingFrom, std::string(22, 'f'));
  EXPECT_EQ(cut.timeOn, "12345678");
  EXPECT_EQ(cut.callDate, "123456");
  EXPECT_EQ(cut.baudText, "12345");
  EXPECT_EQ(cut.ecText, "EC");
  EXPECT_EQ(cut.nodeNumber, "123");
}

}  // namespace
}  // namespace tally::list
