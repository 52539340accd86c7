/*
 * Makes the rows, bars and centred lines from which a screen is put together. A list line goes
 * through FitListLine, which splits it and blanks and pads its fields, and then through RowText,
 * which relies on those widths.
 */
#include "display/screen_parts.h"

#include "util/cp437.h"
#include "util/text.h"

namespace tally::display {

namespace {

// Longer text is returned whole, not cut.
std::string FillRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string CreditLine() {
  const std::string item = std::string(" ") + util::kMiddleDot + " ";
  return std::string(7, ' ') + "TALLY v1.03" + item + "Last Ten Callers" + item +
         "ANSI & Plain Displays" + item + "Freeware" + std::string(5, ' ');
}

std::string UpperBar() { return util::RepeatChar(util::kLowerHalfBlock, kScreenWidth); }

std::string LowerBar() { return util::RepeatChar(util::kUpperHalfBlock, kScreenWidth); }

std::string CentredLine(std::string_view text) { return util::Centre(text, ' ', kScreenWidth); }

list::CallerRecord FitListLine(std::string_view line) {
  list::CallerRecord record = list::SplitCallerLine(line);
  for (std::string* field :
       {&record.callerName, &record.callingFrom, &record.timeOn, &record.callDate, &record.baudText,
        &record.ecText, &record.nodeNumber}) {
    *field = util::BlankControlCharacters(*field);
  }
  record.callerName = FillRight(record.callerName, 22);
  record.callingFrom = FillRight(record.callingFrom, 22);
  // "14:05" gets three blanks in front and fills the 8 columns; an empty time gives three blanks,
  // and one of 8 or more characters stays as it is.
  if (record.timeOn.size() < 8) record.timeOn = util::Cut("   " + record.timeOn, 8);
  // Four characters become six; five or more are left alone, so the field's width still depends on
  // the input.
  if (record.callDate.size() < 5) record.callDate = util::Cut("  " + record.callDate, 6);
  record.baudText = util::PadLeft(record.baudText, ' ', 5);
  return record;
}

std::string RowText(const list::CallerRecord& fitted) {
  return " " + fitted.callerName + " " + fitted.callingFrom + " " + fitted.timeOn + "  " +
         fitted.callDate + "  " + fitted.baudText + " " + fitted.ecText + "   " + fitted.nodeNumber;
}

}  // namespace tally::display
