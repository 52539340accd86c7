#include "list/caller_record.h"

#include "util/text.h"

namespace tally::list {

namespace {

constexpr char kSeparator = '_';

std::string WritableField(std::string_view text) {
  std::string field(text);
  for (char& c : field) {
    if (c == kSeparator || util::IsControlCharacter(c)) c = ' ';
  }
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

CallerRecord SplitCallerLine(std::string_view line) {
  static const util::CharSet separators = util::MakeCharSet(std::string_view(&kSeparator, 1));
  // Words 1 to 7 in one pass, as NthWord would find each.
  std::size_t pos = 0;
  const auto next = [&](std::size_t length) {
    return util::Cut(util::NextWord(line, pos, separators), length);
  };
  CallerRecord record;
  record.callerName = next(22);
  record.callingFrom = next(22);
  record.timeOn = next(8);
  record.callDate = next(6);
  record.baudText = next(5);
  record.ecText = next(2);
  record.nodeNumber = next(3);
  return record;
}

}  // namespace tally::list
