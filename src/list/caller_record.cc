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
  const auto field = [&](unsigned n, std::size_t length) {
    return util::Cut(util::NthWord(n, line, separators), length);
  };
  return {field(1, 22), field(2, 22), field(3, 8), field(4, 6),
          field(5, 5),  field(6, 2),  field(7, 3)};
}

}  // namespace tally::list
