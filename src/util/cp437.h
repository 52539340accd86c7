// Named bytes of code page 437 and its mapping to Unicode for the terminal.
#pragma once

#include <cstddef>
#include <string>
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

// The length of the UTF-8 sequence that starts at `at`, 0 where none does.
std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t at);

// The UTF-8 text in code page 437: true, with `cp437` filled, where the text is valid UTF-8 and
// every character of it has a place in code page 437; else false, and `missing` holds the
// first character that does not (empty where the text is no valid UTF-8).
bool Utf8ToCp437(std::string_view utf8, std::string& cp437, std::string& missing);

}  // namespace tally::util
