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
  // Whole, not field by field: GCC 12 takes assignments of literals here for overlapping copies.
  return {1234,    2027, 1,   4,    21, 47, "DANA WHITFIELD", "MILLBROOK, OR",
          "28800", "EC", "1", "20", ""};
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
        "5\t2027-01-04\t24:00\tA\tB\t1\t\t1\t1\t", "5\t2027-01-04\t21:60\tA\tB\t1\t\t1\t1\t",
        "5\t27-01-04\t21:47\tA\tB\t1\t\t1\t1\t", "5x\t2027-01-04\t21:47\tA\tB\t1\t\t1\t1\t",
        "5\t2027-01-04\t21:47\tA\tB\t1\t\t1\t1"}) {
    EXPECT_FALSE(ParseHistoryLine(Signed(text), call)) << text;
  }
}

}  // namespace
}  // namespace tally::list
