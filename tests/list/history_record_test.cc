// A call as a line of TALLY.HIS: what is written reads back the same, and nothing but a whole
// record is taken for a call.
#include "list/history_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "util/crc32.h"

namespace tally::list {
namespace {

HistoryCall Dana() {
  HistoryCall call;
  call.number = 1234;
  call.year = 2027;
  call.month = 1;
  call.day = 4;
  call.hour = 21;
  call.minute = 47;
  call.name = "DANA WHITFIELD";
  call.place = "MILLBROOK, OR";
  call.speed = "28800";
  call.flag = "EC";
  call.node = "1";
  call.level = "20";
  return call;
}

TEST(HistoryRecordTest, AWrittenCallReadsBackTheSame) {
  const std::string line = FormatHistoryLine(Dana());
  EXPECT_EQ(line,
            "1234\t2027-01-04\t21:47\tDANA WHITFIELD\tMILLBROOK, OR\t28800\tEC\t1\t20\t\t"
            "3FF48409");  // zlib.crc32 of the text before it
  HistoryCall read;
  ASSERT_TRUE(ParseHistoryLine(line, read));
  EXPECT_EQ(read, Dana());
  EXPECT_EQ(IsoMoment(read), "2027-01-04T21:47");
  // No time from the callers log, a call left off, texts with control bytes and code page 437:
  // the control bytes are blanks, the rest as it is.
  HistoryCall odd = Dana();
  odd.hour = odd.minute = -1;
  odd.name = "A\tB\r\nC\x1B\x82";
  odd.place = "";
  odd.flag = "";
  odd.leftOffBy = "level 10<";
  ASSERT_TRUE(ParseHistoryLine(FormatHistoryLine(odd), read));
  EXPECT_EQ(read.name, "A B  C \x82");
  EXPECT_EQ(read.hour, -1);
  EXPECT_EQ(read.leftOffBy, "level 10<");
  EXPECT_EQ(IsoMoment(read), "2027-01-04");
}

// The text with its check after it, as a record's last field.
std::string Signed(const std::string& text) {
  char check[9];
  std::snprintf(check, sizeof check, "%08X", util::Crc32(text));
  return text + "\t" + check;
}

TEST(HistoryRecordTest, OnlyAWholeRecordIsACall) {
  const std::string good = FormatHistoryLine(Dana());
  std::string changed = good;
  changed[5] = '8';  // 2027 as 2028: the check no longer fits
  const std::string cases[] = {
      "",
      good.substr(0, good.size() - 1),  // cut in its check
      good.substr(0, 40),               // cut mid-way
      good + "X",                       // more after the check
      good + "\tX",                     // a field more
      changed,
      "hello, world",
      "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jan 04_28800_EC_1",  // a list line
  };
  for (const std::string& line : cases) {
    SCOPED_TRACE(line);
    HistoryCall call;
    EXPECT_FALSE(ParseHistoryLine(line, call));
  }
  // Records whose check fits but that hold what no run writes are no calls either.
  HistoryCall call;
  EXPECT_TRUE(ParseHistoryLine(Signed("5\t2027-01-04\t21:47\tA\tB\t1\t\t1\t1\t"), call));
  for (const char* text :
       {"0\t2027-01-04\t21:47\tA\tB\t1\t\t1\t1\t", "5\t2027-13-04\t21:47\tA\tB\t1\t\t1\t1\t",
        "5\t2027-01-04\t24:00\tA\tB\t1\t\t1\t1\t", "5\t27-01-04\t21:47\tA\tB\t1\t\t1\t1\t",
        "5x\t2027-01-04\t21:47\tA\tB\t1\t\t1\t1\t", "5\t2027-01-04\t21:47\tA\tB\t1\t\t1\t1"}) {
    EXPECT_FALSE(ParseHistoryLine(Signed(text), call)) << text;
  }
}

}  // namespace
}  // namespace tally::list
