/*
 * Builds the whole document in one string: the board's title, an object for each list line that
 * holds a caller, then the door caller if one is given. A line's words are trimmed and quoted one
 * by one, and the history entry at the same index adds its two fields.
 */
#include "display/list_json.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "display/json_text.h"
#include "list/caller_record.h"
#include "util/text.h"

namespace tally::display {

namespace {

// Paired by index with the words of CallerLineWords, so both must keep the same order; index 6,
// the node, is read again below for "nodeNumber".
constexpr std::array<std::string_view, 7> kFieldNames = {"name", "from", "time", "date",
                                                         "bps",  "ec",   "node"};

}  // namespace

std::string ListAsJson(const input::ConfigRecord& config, const list::ListLines& lines,
                       const list::ListedCalls* listed, const DoorCaller* door) {
  std::string json =
      "{\"board\": " + JsonString(util::TrimBoth(config.bbsTitle)) + ",\n \"callers\": [";
  bool first = true;
  for (std::size_t place = 0; place < lines.size(); ++place) {
    const std::array<std::string_view, 7> words = list::CallerLineWords(lines[place]);
    // A line with no field (empty, or only blanks and separators) is no caller.
    if (std::all_of(words.begin(), words.end(),
                    [](std::string_view word) { return util::TrimBoth(word).empty(); })) {
      continue;
    }
    // `first` follows the objects written, not the index, so skipped lines at the top leave no
    // stray comma.
    json += first ? "\n" : ",\n";
    first = false;
    json += "  {\"place\": ";
    // The place counts skipped lines too: if the second line is blank, the places run 1, 3, 4.
    json += std::to_string(place + 1);
    for (std::size_t field = 0; field < words.size(); ++field) {
      json += ", \"";
      json += kFieldNames[field];
      json += "\": ";
      json += JsonString(util::TrimBoth(words[field]));
    }
    json += ", \"nodeNumber\": ";
    json += JsonNodeNumber(util::TrimBoth(words[6]));
    // `listed` is indexed as `lines` is, so it needs an entry for every line that gets this far.
    if (listed != nullptr && (*listed)[place].known) {
      const list::HistoryCall& call = (*listed)[place].call;
      json += ", \"when\": " + JsonString(list::IsoMoment(call)) +
              ", \"number\": " + std::to_string(call.number);
    }
    json += "}";
  }
  json += first ? "]" : "\n ]";
  if (door != nullptr) {
    json += ",\n \"doorCaller\": {\"name\": " + JsonString(util::TrimBoth(door->name)) +
            ", \"leftOffBy\": " + (door->leftOffBy.empty() ? "null" : JsonString(door->leftOffBy)) +
            "}";
  }
  return json + "}\n";
}

}  // namespace tally::display
