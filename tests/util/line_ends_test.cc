#include "util/line_ends.h"

#include <gtest/gtest.h>

#include <string>

namespace tally::util {
namespace {

TEST(LineEndsTest, LfAloneGetsItsCrAndNothingElseChanges) {
  const struct {
    std::string in;
    std::string mended;
    std::size_t lfAlone;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n", 2},
      {"a\r\nb\nc", "a\r\nb\r\nc", 1},
      {"\n\n", "\r\n\r\n", 2},
      {"a\rb\r\n", "a\rb\r\n", 0},  // a CR alone ends a DOS line: kept
      {"a\r\r\n", "a\r\r\n", 0},    // so is a CR before a CR LF
      {"a\n\x1A"
       "b\nc",
       "a\r\n\x1A"
       "b\nc",
       1},  // nothing after the end mark is read, or mended
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(WithCrLfEnds(c.in), c.mended);
    EXPECT_EQ(CountLineEnds(c.in).lfAlone, c.lfAlone);
    EXPECT_FALSE(HasLfLineEnds(CountLineEnds(WithCrLfEnds(c.in))));
  }
}

}  // namespace
}  // namespace tally::util
