// Named bytes of code page 437 and its mapping to Unicode for the terminal.
#pragma once

#include <string_view>

namespace tally::util {

constexpr char kBell = '\x07';
constexpr char kCarriageReturn = '\x0D';
constexpr char kLineFeed = '\x0A';
constexpr char kEndOfFile = '\x1A';
constexpr char kEsc = '\x1B';
constexpr char kFullBlock = '\xDB';
constexpr char kLowerHalfBlock = '\xDC';
constexpr char kUpperHalfBlock = '\xDF';
constexpr char kMiddleDot = '\xFA';

// The UTF-8 form of a code page 437 byte. Bytes below 0x80 are ASCII and come back as
// themselves, control characters included, so escape sequences pass through.
std::string_view Cp437ToUtf8(unsigned char byte);

}  // namespace tally::util
