/*
 * Formats calls of the history as rows of fixed columns or as JSON objects. A row grows column by
 * column at the end of the caller's string, and HistoryRow wraps that for a single call. The
 * header repeats the same widths, so a width changed in one must change in the other.
 */
#include "display/history_listing.h"

#include <algorithm>

#include "display/json_text.h"
#include "util/cp437.h"

namespace tally::display {

namespace {

// The text in code page 437 as UTF-8, cut or filled with blanks to `width` characters, onto
// `out`: ASCII as it is, which most names are.
void AppendColumn(std::string& out, std::string_view text, std::size_t width) {
  // The width counts input bytes, one per character. The UTF-8 written may be longer, so the
  // blanks are worked out from `used` and not from the growth of `out`.
  const std::size_t used = std::min(text.size(), width);
  for (std::size_t i = 0; i < used; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += text[i];
    } else {
      out += util::Cp437ToUtf8(byte);
    }
  }
  out.append(width - used, ' ');
}

std::string Column(std::string_view text, std::size_t width) {
  std::string column;
  AppendColumn(column, text, width);
  return column;
}

std::string RightAligned(std::string text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string HistoryHeader() {
  return RightAligned("Call", 7) + " " + Column("Date", 10) + " " + Column("Time", 5) + " " +
         Column("Name", 22) + " " + Column("Calling From", 17) + " " + Column("Speed", 8) + " " +
         "Node\n";
}

void AppendHistoryRow(std::string& out, const list::HistoryCall& call) {
  const std::size_t start = out.size();
  char number[24];
  std::size_t digits = 0;
  // Digits come out last first and are written back in reverse. The test for no digits yet makes 0
  // print as "0"; a number beyond seven digits widens the row and is not cut.
  for (std::uint64_t n = call.number; digits == 0 || n > 0; n /= 10) {
    number[digits++] = static_cast<char>('0' + n % 10);
  }
  if (digits < 7) out.append(7 - digits, ' ');
  while (digits > 0) out += number[--digits];
  out += call.leftOffBy.empty() ? ' ' : '*';
  // Only the last two digits of a value are written, so 2027 gives "20" from 2027 / 100, then
  // "27".
  AppendTwoDigits(out, call.year / 100);
  AppendTwoDigits(out, call.year);
  out += '-';
  AppendTwoDigits(out, call.month);
  out += '-';
  AppendTwoDigits(out, call.day);
  out += ' ';
  // A negative hour marks a call without a time; five blanks keep the later columns in place.
  if (call.hour >= 0) {
    AppendTwoDigits(out, call.hour);
    out += ':';
    AppendTwoDigits(out, call.minute);
  } else {
    out.append(5, ' ');
  }
  out += ' ';
  AppendColumn(out, call.name, 22);
  out += ' ';
  AppendColumn(out, call.place, 17);
  out += ' ';
  const std::size_t speed = out.size();
  AppendColumn(out, call.speed, 8);
  // The flag overwrites filling blanks, so the column keeps its width: "28800" takes 5 of the 8,
  // and " EC" fills the other 3. A longer speed leaves no room and goes without it.
  if (!call.flag.empty() && call.speed.size() <= 5)
    out.replace(speed + call.speed.size(), 3, " EC");
  out += ' ';
  AppendColumn(out, call.node, 4);
  while (out.size() > start && out.back() == ' ') out.pop_back();
  out += '\n';
}

std::string HistoryRow(const list::HistoryCall& call) {
  std::string row;
  AppendHistoryRow(row, call);
  return row;
}

std::string HistoryJson(const list::HistoryCall& call) {
  return "{\"number\": " + std::to_string(call.number) +
         ", \"when\": " + JsonString(list::IsoMoment(call)) +
         ", \"name\": " + JsonString(call.name) + ", \"from\": " + JsonString(call.place) +
         ", \"bps\": " + JsonString(call.speed) + ", \"ec\": " + JsonString(call.flag) +
         ", \"node\": " + JsonString(call.node) + ", \"nodeNumber\": " + JsonNodeNumber(call.node) +
         ", \"level\": " + JsonString(call.level) +
         ", \"leftOffBy\": " + (call.leftOffBy.empty() ? "null" : JsonString(call.leftOffBy)) + "}";
}

}  // namespace tally::display
