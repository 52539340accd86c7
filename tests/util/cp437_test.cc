// The code page 437 map held against an independent one: the C library's own converter.
#include "util/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace tally::util {
namespace {

std::string ByIconv(unsigned char byte) {
  const iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "(no CP437 converter)";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* from = in;
  char* to = out;
  std::size_t left = 1;
  std::size_t room = sizeof out;
  const std::size_t done = iconv(converter, &from, &left, &to, &room);
  iconv_close(converter);
  return done == static_cast<std::size_t>(-1) ? "(not converted)" : std::string(out, to);
}

TEST(Cp437Test, EveryByteAsTheCLibrarysConverterHasIt) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(Cp437ToUtf8(static_cast<unsigned char>(byte)),
              ByIconv(static_cast<unsigned char>(byte)));
  }
}

// Back from UTF-8: every byte's character, all 256 in one text, as the C library has them; a
// character that code page 437 lacks, and bytes that are no UTF-8, are refused.
TEST(Cp437Test, FromUtf8AsTheCLibrarysConverterHasIt) {
  std::string utf8, want;
  for (int byte = 0; byte < 256; ++byte) {
    utf8 += ByIconv(static_cast<unsigned char>(byte));
    want += static_cast<char>(byte);
  }
  std::string got, missing;
  ASSERT_TRUE(Utf8ToCp437(utf8, got, missing)) << missing;
  EXPECT_EQ(got, want);
  EXPECT_FALSE(Utf8ToCp437("price \xE2\x82\xAC 5", got, missing));
  EXPECT_EQ(missing, "\xE2\x82\xAC");
  EXPECT_FALSE(Utf8ToCp437("JOS\x90", got, missing));  // code page 437 already
  EXPECT_EQ(missing, "");
}

// Where a UTF-8 character begins and how long it is, at the edges of what UTF-8 writes: every
// other lead, a second byte outside its lead's range and a cut sequence are no character.
TEST(Cp437Test, Utf8SequencesAtTheirEdges) {
  struct Case {
    std::string_view bytes;
    std::size_t length;
  };
  const Case cases[] = {
      {"A", 0},                 // ASCII is no sequence
      {"\x80\x80", 0},          // a continuation byte alone
      {"\xC0\x80", 0},          // C0 and C1: overlong forms of ASCII
      {"\xC1\xBF", 0},          //
      {"\xC2\x80", 2},          // the first and last of two bytes
      {"\xDF\xBF", 2},          //
      {"\xC3", 0},              // cut at the end of the text
      {"\xC3\x41", 0},          // or by a byte that is no continuation
      {"\xC3\xC3", 0},          //
      {"\xE0\x80\x80", 0},      // three bytes for what two hold
      {"\xE0\x9F\xBF", 0},      //
      {"\xE0\xA0\x80", 3},      // U+0800
      {"\xE2\x82", 0},          // cut
      {"\xE2\x82\x41", 0},      //
      {"\xED\x9F\xBF", 3},      // U+D7FF
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xEF\xBF\xBF", 3},      // U+FFFF
      {"\xF0\x8F\xBF\xBF", 0},  // four bytes for what three hold
      {"\xF0\x90\x80\x80", 4},  // U+10000
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF, the last
      {"\xF4\x90\x80\x80", 0},  // beyond it
      {"\xF0\x90\x80", 0},      // cut
      {"\xF5\x80\x80\x80", 0},  // F5 to FF lead nothing
      {"\xFF\x80\x80\x80", 0},  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(Utf8SequenceAt(c.bytes, 0), c.length);
  }
}

}  // namespace
}  // namespace tally::util
