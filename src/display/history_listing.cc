#include "display/history_listing.h"

#include "display/json_text.h"
#include "util/cp437.h"

namespace tally::display {

namespace {

// The text in code page 437 as UTF-8, cut or filled with blanks to `width` characters.
std::string Column(std::string_view text, std::size_t width) {
  std::string column;
  std::size_t used = 0;
  for (const char c : text) {
    if (used == width) break;
    column += util::Cp437ToUtf8(static_cast<unsigned char>(c));
    ++used;
  }
  return column.append(width - used, ' ');
}

std::string RightAligned(std::string text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string HistoryHeader() {
  return RightAligned("Call", 7) + " " + Column("Date", 10) + " " + Column("Time", 5) + " " +
         Column("Name", 22) + " " + Column("Calling From", 17) + " " + Column("Speed", 8) + " " +
         "Node\n";
}

std::string HistoryRow(const list::HistoryCall& call) {
  const std::string moment = list::IsoMoment(call);
  const std::string date = moment.substr(0, 10);
  const std::string time = moment.size() > 11 ? moment.substr(11) : "";
  std::string row = RightAligned(std::to_string(call.number), 7);
  row += call.leftOffBy.empty() ? ' ' : '*';
  row += date + " " + Column(time, 5) + " " + Column(call.name, 22) + " " + Column(call.place, 17) +
         " " + Column(call.speed + (call.flag.empty() ? "" : " EC"), 8) + " " +
         Column(call.node, 4);
  while (row.ends_with(' ')) row.pop_back();
  return row + "\n";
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
