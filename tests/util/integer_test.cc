/*
 * Checks two readers of integers in text: ReadInteger, which gives a 32-bit value and an error
 * position, and ParseInteger, which gives success and a 16-bit value.
 */
#include "util/integer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tally::util {
namespace {

TEST(ReadIntegerTest, ValuesAndErrorPositions) {
  struct Case {
    std::string_view in;
    std::int32_t value;
    int errorPosition;
  };
  // Position 0 means success; otherwise it is the one-based place of the offending character, or
  // one past the end when the text stops too early, and the value is 0. Hexadecimal digits fill
  // all 32 bits, so $FFFFFFFF is -1.
  const Case cases[] = {
      {"123", 123, 0},
      {"  42", 42, 0},
      {"+16", 16, 0},
      {"-2", -2, 0},
      {"$10", 16, 0},
      {"$ff", 255, 0},
      {"-$10", -16, 0},
      {"$FFFFFFFF", -1, 0},
      {"$000000001", 1, 0},   // leading zeros are not significant
      {"$100000000", 0, 10},  // a ninth significant digit
      {"2147483647", 2147483647, 0},
      {"2147483648", 0, 10},  // overflow at the digit that makes it
      {"-2147483648", 0, 11},
      {"", 0, 1},
      {"   ", 0, 4},
      {"-", 0, 2},
      {"$", 0, 2},
      {"+$", 0, 3},
      {"12a", 0, 3},
      {"N/A", 0, 1},
      {"1 2", 0, 2},
      {"12 ", 0, 3},  // trailing blanks are ReadInteger's business, not skipped
      {"\t5", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    const IntegerReading reading = ReadInteger(c.in);
    EXPECT_EQ(reading.value, c.value);
    EXPECT_EQ(reading.errorPosition, c.errorPosition);
  }
}

TEST(ParseIntegerTest, Low16BitsOrTheErrorPosition) {
  struct Case {
    std::string_view in;
    bool ok;
    std::int16_t value;
  };
  // Success keeps the low 16 bits: 70000 - 65536 = 4464, and 40000 becomes -25536. On failure the
  // value holds the error position instead.
  const Case cases[] = {
      {"123  ", true, 123}, {" 42", true, 42},       {"", false, 1},        {"N/A", false, 1},
      {"12a", false, 3},    {"-", false, 2},         {"70000", true, 4464}, {"$FF", true, 255},
      {"   ", false, 1},    {"40000", true, -25536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    // No case expects 99, so a call that leaves the value untouched fails.
    std::int16_t value = 99;
    EXPECT_EQ(ParseInteger(c.in, value), c.ok);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
}  // namespace tally::util
