#include "list/history_record.h"

#include <array>

#include "util/crc32.h"

namespace tally::list {

namespace {

constexpr char kTab = '\t';
constexpr std::size_t kFields = 11;  // the number, nine texts and the check

// A text field as the line holds it: control characters (the tab and the line's ends among
// them) are blanks.
std::string Field(std::string_view text) {
  std::string field(text);
  for (char& c : field) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return field;
}

std::string Hex(std::uint32_t value) {
  std::string text(8, '0');
  for (int digit = 7; digit >= 0; --digit, value >>= 4)
    text[digit] = "0123456789ABCDEF"[value & 15];
  return text;
}

// The check's eight hexadecimal digits as its value; false for anything else.
bool ReadHex(std::string_view text, std::uint32_t& value) {
  if (text.size() != 8) return false;
  value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// A number of exactly `digits` digits (any, where 0), from `low` to `high`; -1 otherwise.
long long Number(std::string_view text, std::size_t digits, long long low, long long high) {
  if (text.empty() || text.size() > 19 || (digits != 0 && text.size() != digits)) return -1;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high ? value : -1;
}

// The line's fields between tabs, into `fields`; false where it has another number of them.
// One pass over the line: its fields are short, each shorter than a call to find its end.
bool Split(std::string_view line, std::array<std::string_view, kFields>& fields) {
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (line[at] != kTab) continue;
    if (count == kFields - 1) return false;
    fields[count++] = line.substr(start, at - start);
    start = at + 1;
  }
  fields[count++] = line.substr(start);
  return count == kFields;
}

bool ParseDate(std::string_view text, HistoryCall& call) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  call.year = static_cast<int>(Number(text.substr(0, 4), 4, 1, 9999));
  call.month = static_cast<int>(Number(text.substr(5, 2), 2, 1, 12));
  call.day = static_cast<int>(Number(text.substr(8, 2), 2, 1, 31));
  return call.year > 0 && call.month > 0 && call.day > 0;
}

bool ParseTime(std::string_view text, HistoryCall& call) {
  call.hour = call.minute = -1;
  if (text.empty()) return true;
  if (text.size() != 5 || text[2] != ':') return false;
  call.hour = static_cast<int>(Number(text.substr(0, 2), 2, 0, 23));
  call.minute = static_cast<int>(Number(text.substr(3, 2), 2, 0, 59));
  return call.hour >= 0 && call.minute >= 0;
}

// `value`'s last `digits` decimal digits onto the text.
void AppendDigits(std::string& text, int value, int digits) {
  char buffer[4];
  for (int at = digits - 1; at >= 0; --at, value /= 10)
    buffer[at] = static_cast<char>('0' + value % 10);
  text.append(buffer, static_cast<std::size_t>(digits));
}

std::string DateText(const HistoryCall& call) {
  std::string text;
  AppendDigits(text, call.year, 4);
  text += '-';
  AppendDigits(text, call.month, 2);
  text += '-';
  AppendDigits(text, call.day, 2);
  return text;
}

std::string TimeText(const HistoryCall& call) {
  if (call.hour < 0 || call.minute < 0) return "";
  std::string text;
  AppendDigits(text, call.hour, 2);
  text += ':';
  AppendDigits(text, call.minute, 2);
  return text;
}

}  // namespace

std::string FormatHistoryLine(const HistoryCall& call) {
  std::string line = std::to_string(call.number);
  for (const std::string& field :
       {DateText(call), TimeText(call), Field(call.name), Field(call.place), Field(call.speed),
        Field(call.flag), Field(call.node), Field(call.level), Field(call.leftOffBy)}) {
    line += kTab;
    line += field;
  }
  return line + kTab + Hex(util::Crc32(line));
}

bool ParseHistoryLine(std::string_view line, HistoryCall& call) {
  std::array<std::string_view, kFields> fields;
  std::uint32_t check = 0;
  if (!Split(line, fields) || !ReadHex(fields.back(), check)) return false;
  const std::size_t checked = line.size() - fields.back().size() - 1;
  if (util::Crc32(line.substr(0, checked)) != check) return false;
  const long long number = Number(fields[0], 0, 1, 999999999999999999LL);
  if (number < 0 || !ParseDate(fields[1], call) || !ParseTime(fields[2], call)) return false;
  call.number = static_cast<std::uint64_t>(number);
  call.name = fields[3];
  call.place = fields[4];
  call.speed = fields[5];
  call.flag = fields[6];
  call.node = fields[7];
  call.level = fields[8];
  call.leftOffBy = fields[9];
  return true;
}

std::string_view NameInLine(std::string_view line) {
  std::size_t start = 0;
  for (int field = 0; field < 3; ++field) {
    const std::size_t tab = line.find(kTab, start);
    if (tab == std::string_view::npos) return {};
    start = tab + 1;
  }
  return line.substr(start, line.find(kTab, start) - start);
}

std::string IsoMoment(const HistoryCall& call) {
  const std::string time = TimeText(call);
  return time.empty() ? DateText(call) : DateText(call) + "T" + time;
}

}  // namespace tally::list
