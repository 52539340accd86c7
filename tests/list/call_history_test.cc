// TALLY.HIS as a file: read newest first a block at a time, its end found, a call appended as
// one line of its own, and the oldest calls trimmed; a damaged history loses no good record.
#include "list/call_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board.h"
#include "support/scratch_dir.h"

namespace tally::list {
namespace {

using testing::ScratchDir;

HistoryCall Call(std::uint64_t number, int day = 4) {
  // Whole, not field by field: GCC 12 takes assignments of literals here for overlapping copies.
  return {number,
          2027,
          1,
          day,
          21,
          static_cast<int>(number % 60),
          "CALLER " + std::to_string(number),
          "PLACE",
          "28800",
          "EC",
          "1",
          "20",
          ""};
}

std::string Lines(std::uint64_t first, std::uint64_t last, int day = 4) {
  std::string text;
  for (std::uint64_t number = first; number <= last; ++number) {
    text += FormatHistoryLine(Call(number, day)) + "\r\n";
  }
  return text;
}

// The numbers of the calls, newest first, and the lines passed over.
std::vector<std::uint64_t> Numbers(const std::string& path, std::uint64_t& damaged) {
  HistoryReader reader;
  EXPECT_EQ(OpenHistory(reader, path), 0);
  std::vector<std::uint64_t> numbers;
  for (HistoryCall call; PreviousCall(reader, call);) numbers.push_back(call.number);
  damaged = reader.damaged;
  return numbers;
}

std::vector<std::uint64_t> Down(std::uint64_t last, std::uint64_t first) {
  std::vector<std::uint64_t> numbers;
  for (std::uint64_t number = last; number >= first && number > 0; --number)
    numbers.push_back(number);
  return numbers;
}

// A history of many blocks comes back whole, newest first; a damaged one loses no good record:
// a line cut short, a line of garbage, another program's text, a stray end-of-file mark, a line
// longer than any block.
TEST(CallHistoryTest, NewestFirstAndNoGoodRecordLost) {
  ScratchDir dir;
  const std::string path = dir.PathOf("TALLY.HIS");
  std::uint64_t damaged = 0;
  dir.Write("TALLY.HIS", Lines(1, 3000));
  EXPECT_EQ(Numbers(path, damaged), Down(3000, 1));
  EXPECT_EQ(damaged, 0u);
  const std::string cut = FormatHistoryLine(Call(1501)).substr(0, 30);
  dir.Write("TALLY.HIS", Lines(1, 1000) + "garbage\r\n" + std::string(200000, 'x') + "\r\n" +
                             Lines(1001, 1500) + cut + "\r\n" + "\x1A" +
                             testing::DosLines({"another program's", "text"}) + Lines(1502, 2000) +
                             "\n\n\r" + Lines(2001, 2001).substr(0, 40));
  std::vector<std::uint64_t> want = Down(2000, 1502);
  for (const std::uint64_t number : Down(1500, 1)) want.push_back(number);
  EXPECT_EQ(Numbers(path, damaged), want);
  EXPECT_GE(damaged, 6u);
}

// A DOS editor's end-of-file mark right after the last record, with no line end between: the
// record is whole all the same.
TEST(CallHistoryTest, AnEndOfFileMarkRightAfterARecord) {
  ScratchDir dir;
  dir.Write("TALLY.HIS", Lines(1, 2) + FormatHistoryLine(Call(3)) + "\x1A");
  std::uint64_t damaged = 0;
  EXPECT_EQ(Numbers(dir.PathOf("TALLY.HIS"), damaged), Down(3, 1));
  EXPECT_EQ(damaged, 0u);
}

TEST(CallHistoryTest, TheEndCountsTheLastDaysCalls) {
  ScratchDir dir;
  const std::string path = dir.PathOf("TALLY.HIS");
  HistoryEnd end;
  ASSERT_EQ(ReadHistoryEnd(path, 2027, 1, 4, end), 0);  // no history yet: an empty one
  EXPECT_FALSE(end.any);
  dir.Write("TALLY.HIS", Lines(1, 20, 3) + Lines(21, 25, 4) + "cut");
  ASSERT_EQ(ReadHistoryEnd(path, 2027, 1, 4, end), 0);
  EXPECT_TRUE(end.any);
  EXPECT_EQ(end.last.number, 25u);
  EXPECT_EQ(end.sameDay, 5u);
  EXPECT_FALSE(end.endsWithLine);
  ASSERT_EQ(ReadHistoryEnd(path, 2027, 1, 5, end), 0);
  EXPECT_EQ(end.sameDay, 0u);
  dir.MakeDirectory("dir.HIS");
  EXPECT_NE(ReadHistoryEnd(dir.PathOf("dir.HIS"), 2027, 1, 4, end), 0);
}

// An append is one line of its own after whatever the file ends in, and makes the file where
// there is none.
TEST(CallHistoryTest, AnAppendIsALineOfItsOwn) {
  ScratchDir dir;
  const std::string path = dir.PathOf("TALLY.HIS");
  HistoryEnd end;
  ASSERT_EQ(ReadHistoryEnd(path, 2027, 1, 4, end), 0);
  AppendToHistory(path, Call(1), end);
  EXPECT_EQ(dir.Read("TALLY.HIS"), Lines(1, 1));
  dir.Write("TALLY.HIS", Lines(1, 1) + "half a rec");
  ASSERT_EQ(ReadHistoryEnd(path, 2027, 1, 4, end), 0);
  AppendToHistory(path, Call(2), end);
  EXPECT_EQ(dir.Read("TALLY.HIS"), Lines(1, 1) + "half a rec\r\n" + Lines(2, 2));
  std::uint64_t damaged = 0;
  EXPECT_EQ(Numbers(path, damaged), Down(2, 1));
  EXPECT_EQ(damaged, 1u);
}

// A history more than a tenth over its length keeps its newest calls; one within the tenth is
// left alone, so that no run but one in many rewrites it.
TEST(CallHistoryTest, TheOldestCallsGoOnlyPastATenthOver) {
  ScratchDir dir;
  const std::string path = dir.PathOf("TALLY.HIS");
  struct Case {
    std::uint64_t last;
    std::uint64_t length;
    std::uint64_t firstKept;
  };
  for (const Case& c : {Case{110, 100, 1}, Case{111, 100, 12}, Case{5000, 10, 4991},
                        Case{20, 1000, 1}, Case{3000, 2000, 1001}}) {
    SCOPED_TRACE(c.last);
    dir.Write("TALLY.HIS", Lines(1, c.last / 2) + "damage\r\n" + Lines(c.last / 2 + 1, c.last));
    HistoryEnd end;
    ASSERT_EQ(ReadHistoryEnd(path, 2027, 1, 4, end), 0);
    TrimHistory(path, c.length, end);
    std::uint64_t damaged = 0;
    const std::vector<std::uint64_t> numbers = Numbers(path, damaged);
    EXPECT_EQ(numbers, Down(c.last, c.firstKept));
    // What is kept is the old file's end, byte for byte.
    const std::string kept = dir.Read("TALLY.HIS");
    EXPECT_TRUE(kept.starts_with(FormatHistoryLine(Call(c.firstKept))) ||
                (c.firstKept == 1 && kept.starts_with(Lines(1, 1))))
        << kept.substr(0, 80);
  }
}

}  // namespace
}  // namespace tally::list
