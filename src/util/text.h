// Operations on the short code page 437 texts that the readers and writers share.
// Every operation takes its texts by value and returns a new text; nothing keeps state.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tally::util {

// The longest text the program holds; longer results are cut.
constexpr std::size_t kMaxTextLength = 255;

// A set of characters, any of the 256 codes.
using CharSet = std::bitset<256>;

// True for the control characters, codes 0 to 31 and 127.
bool IsControlCharacter(char c);

// The text with every control character shown as a blank, so that nothing in it can reach a
// terminal as a command.
std::string BlankControlCharacters(std::string_view text);

// The set holding exactly the characters of `chars`.
CharSet MakeCharSet(std::string_view chars);

// The first `maxLength` characters of the text (all of it when shorter).
std::string Cut(std::string_view text, std::size_t maxLength);

// The text without its trailing characters of code 0 to 32.
std::string TrimRight(std::string_view text);

// The text without its leading and trailing characters of code 0 to 32.
std::string TrimBoth(std::string_view text);

// The text right-aligned in `width` with `fill` in front; a longer text comes back whole.
std::string PadLeft(std::string_view text, char fill, std::size_t width);

// The text centred in `width`; an odd fill character goes to the right. A text at least as
// long as the width comes back unchanged.
std::string Centre(std::string_view text, char fill, std::size_t width);

// `count` copies of the character.
std::string RepeatChar(char character, std::size_t count);

// 1234567 as "1,234,567": a count as a person reads it.
std::string WithThousands(std::uint64_t number);

// The first word at or after `pos`, which is moved past it; empty when no word is left. Words
// are as NthWord counts them.
std::string_view NextWord(std::string_view text, std::size_t& pos, const CharSet& delimiters);

// The n-th word (from 1) of the text, a word being a longest run of characters outside
// `delimiters`. Delimiters at the ends or in runs never make an empty word. Word 0, or a
// word past the last, is empty. The result points into `text`.
std::string_view NthWord(unsigned n, std::string_view text, const CharSet& delimiters);

// The text ending in a backslash. An empty text, one ending in ":", "\" or NUL, and one of
// 255 characters are returned unchanged.
std::string EnsureTrailingBackslash(std::string_view text);

// The letter in capitals where it is one of a to z; any other byte as it is.
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text in capitals, code page 437: a to z, and the accented small letters 0x81 to 0xA7
// to their capitals (or their plain capitals where the character set has no accented one).
std::string UpperCaseText(std::string_view text);

// The lines of a text split at each LF, without it; a last line with no LF after it is one too,
// and an empty text has none. Views into `text`.
std::vector<std::string_view> Lines(std::string_view text);

}  // namespace tally::util
