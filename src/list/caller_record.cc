/*
 * Converts between a caller's data and one "_"-separated list line. FormatCallerLine passes the
 * name, place and speed through WritableField so that CallerLineWords finds seven words again, and
 * SplitCallerLine cuts those words to their screen lengths.
 */
#include "list/caller_record.h"

#include <array>

#include "util/text.h"

namespace tally::list {

namespace {

constexpr char kSeparator = '_';

std::string WritableField(std::string_view text) {
  std::string field(text);
  for (char& c : field) {
    if (c == kSeparator || util::IsControlCharacter(c)) c = ' ';
  }
  // An empty field would put two "_" side by side, and the words after it would be read one place
  // early. The name "A_B" with no place starts the line as "A B_ _".
  return field.empty() ? " " : field;
}

}  // namespace

std::string FormatCallerLine(const input::DoorInfoRecord& door,
                             const input::NewCallerRecord& call) {
  const std::string separator(1, kSeparator);
  return WritableField(door.callerName) + separator + WritableField(door.callingFrom) + separator +
         call.timeOn + separator + call.callDate + separator + WritableField(door.baudText) +
         separator + door.ecText + separator + std::to_string(door.nodeNumber);
}

std::array<std::string_view, 7> CallerLineWords(std::string_view line) {
  static const util::CharSet separators = util::MakeCharSet(std::string_view(&kSeparator, 1));
  // Words 1 to 7 in one pass, as NthWord would find each.
  std::array<std::string_view, 7> words;
  std::size_t pos = 0;
  // `pos` carries over from word to word, so each call goes on where the last one stopped.
  for (std::string_view& word : words) word = util::NextWord(line, pos, separators);
  return words;
}

CallerRecord SplitCallerLine(std::string_view line) {
  const std::array<std::string_view, 7> words = CallerLineWords(line);
  CallerRecord record;
  record.callerName = util::Cut(words[0], 22);
  record.callingFrom = util::Cut(words[1], 22);
  record.timeOn = util::Cut(words[2], 8);
  record.callDate = util::Cut(words[3], 6);
  record.baudText = util::Cut(words[4], 5);
  record.ecText = util::Cut(words[5], 2);
  record.nodeNumber = util::Cut(words[6], 3);
  return record;
}

}  // namespace tally::list
