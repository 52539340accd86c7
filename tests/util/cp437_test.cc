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

}  // namespace
}  // namespace tally::util
