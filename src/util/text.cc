/*
 * Trims, pads, splits and recases short texts byte by byte. The word functions build on each
 * other: NextWord moves a position through the text, and NthWord calls it repeatedly from the
 * start. Functions that return std::string hand back a copy, while NextWord, NthWord and Lines
 * return views that are good only as long as the caller's text is.
 */
#include "util/text.h"

#include <array>

namespace tally::util {

namespace {

// Without the cast, codes from 0x80 would be negative where char is signed, and accented letters
// would be trimmed as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Capitals for the codes 0x81 to 0xA7; entries equal to their own code do not change.
constexpr std::array<unsigned char, 0xA7 - 0x81 + 1> kUpperCaseFrom81 = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49,  // 81-8D
    0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A,  // 8E-9A
    0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0x41, 0x4F,  // 9B-A7
};

}  // namespace

bool IsControlCharacter(char c) { return static_cast<unsigned char>(c) < 32 || c == '\x7F'; }

std::string BlankControlCharacters(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (IsControlCharacter(c)) c = ' ';
  }
  return shown;
}

CharSet MakeCharSet(std::string_view chars) {
  CharSet set;
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

std::string Cut(std::string_view text, std::size_t maxLength) {
  return std::string(text.substr(0, maxLength));
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlankOrControl(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string TrimBoth(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlankOrControl(text[end - 1])) --end;
  // The search for the start is bounded by `end`, so a text of blanks alone gives an empty result
  // and the subtraction below cannot wrap.
  std::size_t start = 0;
  while (start < end && IsBlankOrControl(text[start])) ++start;
  return std::string(text.substr(start, end - start));
}

std::string PadLeft(std::string_view text, char fill, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  return std::string(width - text.size(), fill) + std::string(text);
}

std::string Centre(std::string_view text, char fill, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  // "abc" in width 8 gets 2 fill characters before it and 3 after.
  const std::size_t before = (width - text.size()) / 2;
  const std::size_t after = width - text.size() - before;
  return std::string(before, fill) + std::string(text) + std::string(after, fill);
}

std::string WithThousands(std::uint64_t number) {
  // From the last digit back, a comma before each third: no insert, which GCC 12 takes for an
  // overlapping copy.
  std::string reversed;
  // The digits == 0 test lets the loop run once for 0, giving "0". 1234567 builds "765,432,1",
  // which is then reversed.
  for (int digits = 0; digits == 0 || number > 0; ++digits, number /= 10) {
    if (digits > 0 && digits % 3 == 0) reversed += ',';
    reversed += static_cast<char>('0' + number % 10);
  }
  return std::string(reversed.rbegin(), reversed.rend());
}

std::string RepeatChar(char character, std::size_t count) { return std::string(count, character); }

// `pos` must not exceed the text's size, or substr throws. When only delimiters are left, the word
// is empty and `pos` ends at the size.
std::string_view NextWord(std::string_view text, std::size_t& pos, const CharSet& delimiters) {
  const auto isDelimiter = [&](char c) { return delimiters[static_cast<unsigned char>(c)]; };
  std::size_t at = pos;  // a local, so the loops need not store through the reference
  while (at < text.size() && isDelimiter(text[at])) ++at;
  const std::size_t start = at;
  while (at < text.size() && !isDelimiter(text[at])) ++at;
  pos = at;
  return text.substr(start, at - start);
}

std::string_view NthWord(unsigned n, std::string_view text, const CharSet& delimiters) {
  std::size_t pos = 0;
  std::string_view word;
  for (unsigned i = 0; i < n; ++i) {
    word = NextWord(text, pos, delimiters);
    // An empty word means that the text has run out, so a large n costs no further calls.
    if (word.empty()) break;
  }
  return word;
}

std::string EnsureTrailingBackslash(std::string_view text) {
  if (text.empty() || text.size() >= kMaxTextLength) return std::string(text);
  const char last = text.back();
  if (last == ':' || last == '\\' || last == '\0') return std::string(text);
  return std::string(text) + '\\';
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // An LF at the very end leaves `start` at the size, so "a\n" gives one line, while "a\n\nb"
  // gives three, the middle one empty.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string UpperCaseText(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    const auto code = static_cast<unsigned char>(c);
    if (c >= 'a' && c <= 'z') {
      c = AsciiUpper(c);
    } else if (code >= 0x81 && code <= 0xA7) {
      // 0x82 (é) reads index 1 and becomes 0x90 (É); 0xA0 (á) has no accented capital here and
      // becomes 0x41, a plain A.
      c = static_cast<char>(kUpperCaseFrom81[code - 0x81]);
    }
  }
  return result;
}

}  // namespace tally::util
