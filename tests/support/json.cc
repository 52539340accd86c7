/*
 * Parses a text by recursive descent, in one pass from left to right. ParseJson starts a Reader,
 * whose Value calls itself for the members of objects and the items of arrays. The Reader's
 * methods share one position, which moves forward and does not go back. A failure sets a flag that
 * each enclosing level checks after its nested call, so that the empty value returned with it is
 * not taken for a JSON null.
 */
#include "support/json.h"

#include <cstdlib>

namespace tally::testing {

namespace {

// Keeps `at` no greater than text.size(). Word relies on this, since substr throws for a start
// beyond the end.
struct Reader {
  std::string_view text;
  std::size_t at = 0;
  bool failed = false;

  void Blanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' ||
                                text[at] == '\t')) {
      ++at;
    }
  }
  // Skips blanks first, even when it then finds another character, so it suits the marks between
  // values but not the inside of a string.
  bool Take(char c) {
    Blanks();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Moves on only when the whole word matches. Near the end substr gives a shorter piece, which is
  // simply unequal.
  bool Word(std::string_view word) {
    if (text.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
  }
  JsonValue Fail() {
    failed = true;
    return {};
  }

  // The lead byte carries the top bits and each further byte six more: 0xE9 becomes 0xC3 0xA9.
  void Utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool Hex4(unsigned& code) {
    if (at + 4 > text.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text[at++];
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (at < text.size()) {
      const char c = text[at++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;  // must be escaped
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at >= text.size()) return false;
      const char e = text[at++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = 0;
          if (!Hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00) {
            unsigned low = 0;
            if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
            // Each half of a surrogate pair gives ten bits: D83D and DE00 make 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            return false;
          }
          Utf8(out, code);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  JsonValue Value() {
    Blanks();
    JsonValue value;
    if (at >= text.size()) return Fail();
    const char c = text[at];
    if (c == '{') {
      ++at;
      value.kind = JsonValue::Kind::kObject;
      if (Take('}')) return value;
      do {
        std::string name;
        if (!String(name) || !Take(':')) return Fail();
        JsonValue member = Value();
        // A repeated name fails the parse, since the map could keep only one of the two values.
        if (failed || value.members.count(name) != 0) return Fail();
        value.members[name] = member;
      } while (Take(','));
      return Take('}') ? value : Fail();
    }
    if (c == '[') {
      ++at;
      value.kind = JsonValue::Kind::kArray;
      if (Take(']')) return value;
      do {
        // After a comma another value must follow: in "[1,]" Value meets the bracket, finds no
        // number there and fails.
        value.items.push_back(Value());
        if (failed) return Fail();
      } while (Take(','));
      return Take(']') ? value : Fail();
    }
    if (c == '"') {
      value.kind = JsonValue::Kind::kString;
      return String(value.text) ? value : Fail();
    }
    if (Word("true") || Word("false")) {
      value.kind = JsonValue::Kind::kBool;
      // The word just read ends at `at`, so its last two letters tell "true" (u, e) from "false"
      // (s, e).
      value.boolean = text[at - 1] == 'e' && text[at - 2] == 'u';
      return value;
    }
    if (Word("null")) return value;
    const std::size_t start = at;
    if (at < text.size() && text[at] == '-') ++at;
    while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.' ||
                                text[at] == 'e' || text[at] == 'E' || text[at] == '+' ||
                                text[at] == '-')) {
      ++at;
    }
    if (at == start) return Fail();
    value.kind = JsonValue::Kind::kNumber;
    // The copy into a std::string ends the digits with a zero byte, which strtod needs and a
    // string_view does not promise.
    value.number = std::strtod(std::string(text.substr(start, at - start)).c_str(), nullptr);
    return value;
  }
};

}  // namespace

std::optional<JsonValue> ParseJson(std::string_view text) {
  Reader reader{text};
  JsonValue value = reader.Value();
  reader.Blanks();
  // Only blanks may follow the value, so "1 2" gives nothing.
  if (reader.failed || reader.at != text.size()) return std::nullopt;
  return value;
}

}  // namespace tally::testing
