#include "list/history_record.h"

#include <array>
#include <cstdio>
#include <vector>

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
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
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

std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find(kTab, start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos || fields.size() > kFields) return fields;
    start = tab + 1;
  }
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

std::string DateText(const HistoryCall& call) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", call.year % 10000, call.month % 100,
                call.day % 100);
  return text;
}

std::string TimeText(const HistoryCall& call) {
  if (call.hour < 0 || call.minute < 0) return "";
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", call.hour % 100, call.minute % 100);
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
  const std::vector<std::string_view> fields = Split(line);
  if (fields.size() != kFields) return false;
  const std::size_t checked = line.size() - fields.back().size() - 1;
  if (fields.back() != Hex(util::Crc32(line.substr(0, checked)))) return false;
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

std::string IsoMoment(const HistoryCall& call) {
  const std::string time = TimeText(call);
  return time.empty() ? DateText(call) : DateText(call) + "T" + time;
}

}  // namespace tally::list
