/*
 * Checks the text helpers against fixed inputs and their expected results: trimming, padding,
 * centring, repeating, picking words, completing directory names, capitals in code page 437 and
 * splitting into lines. The tests share a small input and result pair and no other state, so they
 * can run in any order. Where a test walks a table, each row sets a trace first, so that a failure
 * names the input that caused it.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tally::util {
namespace {

struct Case {
  std::string_view in;
  std::string_view want;
};

// The characters trimmed here lie at or below code 32. Code 255 needs its own row: where char is
// signed it is negative, and a plain comparison with the blank would trim it too.
TEST(TrimTest, DropsBlanksAndControlCharacters) {
  const Case right[] = {
      {"abc  ", "abc"}, {"  abc", "  abc"},     {"abc\t\r\x01", "abc"},
      {" \t\x1F ", ""}, {"abc\xFF", "abc\xFF"},  // code 255 is not a blank
      {"", ""},
  };
  for (const Case& c : right) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(TrimRight(c.in), c.want);
  }
  // The NUL row gives its length, 3, because a view made from the bare literal would end at the
  // first NUL and be empty.
  const Case both[] = {
      {"   My Board   ", "My Board"},
      {"\t16 ", "16"},
      {std::string_view("\0x\0", 3), "x"},
      {"\x20\x20", ""},
  };
  for (const Case& c : both) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(TrimBoth(c.in), c.want);
  }
}

TEST(PadLeftTest, RightAlignsWithoutCutting) {
  EXPECT_EQ(PadLeft("300", ' ', 5), "  300");
  EXPECT_EQ(PadLeft("LOCAL", ' ', 5), "LOCAL");
  EXPECT_EQ(PadLeft("12345678", ' ', 5), "12345678");
  EXPECT_EQ(PadLeft("", '*', 3), "***");
}

// The left side gets half the fill, rounded down: 79 less 16 leaves 63, so 31 go left and 32
// right. A text as wide as the field or wider comes back whole.
TEST(CentreTest, PutsTheOddFillOnTheRight) {
  EXPECT_EQ(Centre("Last Ten Callers", ' ', 79),
            std::string(31, ' ') + "Last Ten Callers" + std::string(32, ' '));
  EXPECT_EQ(Centre("", '.', 79), std::string(79, '.'));
  EXPECT_EQ(Centre("ab", ' ', 2), "ab");
  EXPECT_EQ(Centre("abc", ' ', 2), "abc");
  EXPECT_EQ(Centre("ab", ' ', 5), " ab  ");
}

TEST(RepeatCharTest, Counts) {
  EXPECT_EQ(RepeatChar('x', 0), "");
  EXPECT_EQ(RepeatChar('\xDC', 79), std::string(79, '\xDC'));
}

// Words count from 1, so number 0 gives an empty text, as does a number past the last word.
TEST(NthWordTest, RunsOfDelimitersSeparateWithoutEmptyWords) {
  const CharSet blank = MakeCharSet(" ");
  const CharSet underscore = MakeCharSet("_");
  struct WordCase {
    unsigned n;
    std::string_view text;
    const CharSet* delimiters;
    std::string_view want;
  };
  const WordCase cases[] = {
      {3, "  a   b  c", &blank, "c"},
      {4, "  a   b  c", &blank, ""},
      {0, "a b", &blank, ""},
      {1, "a\tb c", &blank, "a\tb"},  // a tab is part of a word
      {2, "NAME__12:00", &underscore, "12:00"},
      {1, "__x_", &underscore, "x"},
      {2, "a b_c", &underscore, "c"},
      {1, "", &underscore, ""},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.n));
    EXPECT_EQ(NthWord(c.n, c.text, *c.delimiters), c.want);
  }
}

// A closing slash does not count as a backslash, so /srv/bbs/ gains one as well. A text already
// 255 characters long comes back unchanged, neither longer nor cut.
TEST(EnsureTrailingBackslashTest, CompletesDirectoryNames) {
  const Case cases[] = {
      {"C:\\BBS\\DISP", "C:\\BBS\\DISP\\"}, {"C:\\BBS\\", "C:\\BBS\\"}, {"C:", "C:"}, {"", ""},
      {"/srv/bbs/", "/srv/bbs/\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(EnsureTrailingBackslash(c.in), c.want);
  }
  const std::string full(255, 'x');
  EXPECT_EQ(EnsureTrailingBackslash(full), full);
}

TEST(UpperCaseTextTest, MapsCodePage437LettersAndKeepsLength) {
  // The literal is split after \xA5 because the A that follows is a hex digit and would be read as
  // part of the escape.
  const Case cases[] = {
      {"abc xyz", "ABC XYZ"},
      {"\x82", "\x90"},  // é to É
      {"\x83", "A"},     // â to A
      {"\x98", "Y"},     // ÿ to Y
      {"\xA4\xA6\xA7",
       "\xA5"
       "AO"},
      {"\x80\xA8\xE1\xFF", "\x80\xA8\xE1\xFF"},  // Ç and everything above 0xA7 stay
      {"\x9B\x9F", "\x9B\x9F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(UpperCaseText(c.in), c.want);
  }
  // Every code 0x81 to 0xA7 maps to a capital or a plain letter; nothing else moves.
  for (int code = 0; code < 256; ++code) {
    const std::string one(1, static_cast<char>(code));
    // The twelve codes listed are those of the range that map to themselves: 0x82 must change,
    // 0x90 must not.
    const bool changes = (code >= 'a' && code <= 'z') ||
                         (code >= 0x81 && code <= 0xA7 &&
                          std::string_view("\x8E\x8F\x90\x92\x99\x9A\x9B\x9C\x9D\x9E\x9F\xA5")
                                  .find(static_cast<char>(code)) == std::string_view::npos);
    SCOPED_TRACE(code);
    EXPECT_EQ(UpperCaseText(one) != one, changes);
  }
}

// An LF ends a line and opens no new one: "a\nb\n" is two lines, and a lone LF is one empty line.
TEST(LinesTest, SplitAtEachLineFeed) {
  using Found = std::vector<std::string_view>;
  EXPECT_EQ(Lines(""), Found{});
  EXPECT_EQ(Lines("a\nb\n"), (Found{"a", "b"}));
  EXPECT_EQ(Lines("a\n\nb"), (Found{"a", "", "b"}));  // a last line without its LF
  EXPECT_EQ(Lines("\n"), Found{""});
}

}  // namespace
}  // namespace tally::util
