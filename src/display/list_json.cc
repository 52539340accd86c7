#include "display/list_json.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "list/caller_record.h"
#include "util/cp437.h"
#include "util/text.h"

namespace tally::display {

namespace {

// A JSON string: code page 437 as UTF-8, the quote, the backslash and every control character
// escaped, so that any byte of the list makes valid JSON.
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

// The node as a JSON number when it is one as the list writes it (decimal digits, a "-" in
// front when negative); null otherwise.
std::string NodeNumber(std::string_view text) {
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 9) return "null";
  for (const char c : digits) {
    if (c < '0' || c > '9') return "null";
  }
  return std::to_string(std::stol(std::string(text)));
}

constexpr std::array<std::string_view, 7> kFieldNames = {"name", "from", "time", "date",
                                                         "bps",  "ec",   "node"};

}  // namespace

std::string ListAsJson(const input::ConfigRecord& config, const list::ListLines& lines) {
  std::string json = "{\"board\": " + JsonString(util::TrimBoth(config.bbsTitle)) +
                     ",\n \"callers\": [";
  bool first = true;
  for (std::size_t place = 0; place < lines.size(); ++place) {
    const std::array<std::string_view, 7> words = list::CallerLineWords(lines[place]);
    // A line with no field (empty, or only blanks and separators) is no caller.
    if (std::all_of(words.begin(), words.end(),
                    [](std::string_view word) { return util::TrimBoth(word).empty(); })) {
      continue;
    }
    json += first ? "\n" : ",\n";
    first = false;
    json += "  {\"place\": ";
    json += std::to_string(place + 1);
    for (std::size_t field = 0; field < words.size(); ++field) {
      json += ", \"";
      json += kFieldNames[field];
      json += "\": ";
      json += JsonString(util::TrimBoth(words[field]));
    }
    json += ", \"nodeNumber\": ";
    json += NodeNumber(util::TrimBoth(words[6]));
    json += "}";
  }
  return json + (first ? "]}\n" : "\n ]}\n");
}

}  // namespace tally::display
