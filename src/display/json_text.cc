/*
 * Turns code page 437 text into JSON values: a quoted string, or a bare number for a node.
 */
#include "display/json_text.h"

#include "util/cp437.h"

namespace tally::display {

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      constexpr std::string_view kHex = "0123456789abcdef";
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 0xF];
    } else {
      json += util::Cp437ToUtf8(byte);
    }
  }
  return json + "\"";
}

std::string JsonNodeNumber(std::string_view text) {
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  // Nine digits fit even a 32-bit long, so std::stol below cannot overflow.
  if (digits.empty() || digits.size() > 9) return "null";
  for (const char c : digits) {
    if (c < '0' || c > '9') return "null";
  }
  // Converting there and back drops leading zeros, which JSON forbids: "007" gives 7.
  return std::to_string(std::stol(std::string(text)));
}

}  // namespace tally::display
