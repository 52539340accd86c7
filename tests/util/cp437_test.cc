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

}  // namespace
}  // namespace tally::util
