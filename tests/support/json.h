// A small strict JSON reader for the tests: the documents tally --json prints, parsed back.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::testing {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string, as UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  const JsonValue& operator[](const std::string& name) const { return members.at(name); }
};

// The value, or nothing when the text is not exactly one valid JSON document.
std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace tally::testing
