// What the ANSI and the plain screen share: 20 lines of 79 columns, framed in code page 437
// block characters, one row for each of the ten list lines.
#pragma once

#include <string>
#include <string_view>

#include "list/caller_record.h"

namespace tally::display {

constexpr std::size_t kScreenWidth = 79;
constexpr std::string_view kSubtitle = "Last Ten Callers";
constexpr std::string_view kColumnHeader =
    "Name                   Calling From            Time On   Date     BPS    Node";
constexpr std::string_view kLeadIn = "\x03\x02\x0C";
constexpr std::string_view kEndMark = "\x10";
constexpr std::string_view kLineEnd = "\r\n";

// Seven blanks, the program's name and its three credit items: 77 characters.
std::string CreditLine();

std::string UpperBar();
std::string LowerBar();

// Centred in the screen's width with blanks.
std::string CentredLine(std::string_view text);

// The fields of a list line fitted to their columns: names filled to 22, a short time and date
// moved right, the speed right-aligned in 5. Control characters show as blanks, so nothing in a
// list line can reach a caller's terminal as a command. The node is left as read.
list::CallerRecord FitListLine(std::string_view line);

// Blank, name, blank, place, blank, time, two blanks, date, two blanks, speed, blank, flag,
// three blanks, node.
std::string RowText(const list::CallerRecord& fitted);

}  // namespace tally::display
