/*
 * Reads decimal or "$" hexadecimal integers, with leading spaces and a sign allowed. ReadInteger
 * reports the first bad character by position; ParseInteger trims trailing spaces, which
 * ReadInteger would refuse, and narrows the result to 16 bits.
 */
#include "util/integer.h"

namespace tally::util {

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Positions count from 1, so that 0 can mean success. Text that ends too early fails one past its
// end: empty text gives 1.
IntegerReading Failure(std::size_t index) { return {0, static_cast<int>(index) + 1}; }

}  // namespace

IntegerReading ReadInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t magnitude = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return Failure(i);
    int significant = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0) return Failure(i);
      // Leading zeros do not count towards the eight digits that fill 32 bits.
      if (magnitude != 0 || digit != 0) ++significant;
      if (significant > 8) return Failure(i);
      magnitude = magnitude << 4 | static_cast<std::uint32_t>(digit);
    }
  } else {
    if (i == text.size()) return Failure(i);
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return Failure(i);
      const std::uint64_t grown = std::uint64_t{magnitude} * 10 + static_cast<unsigned>(c - '0');
      // The limit applies before the sign, so "-2147483648" fails at position 11.
      if (grown > 2147483647u) return Failure(i);
      magnitude = static_cast<std::uint32_t>(grown);
    }
  }
  // Negated as unsigned, where wrapping is defined: "-$80000000" has no positive signed
  // counterpart.
  if (negative) magnitude = 0u - magnitude;
  return {static_cast<std::int32_t>(magnitude), 0};
}

bool ParseInteger(std::string_view text, std::int16_t& value) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  const IntegerReading reading = ReadInteger(text.substr(0, end));
  if (reading.errorPosition != 0) {
    // On failure the caller finds the error position in value.
    value = static_cast<std::int16_t>(reading.errorPosition);
    return false;
  }
  // Keeps the low 16 bits: "65535" becomes -1.
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(reading.value));
  return true;
}

}  // namespace tally::util
