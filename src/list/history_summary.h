// What the history says of the board now, for its web page and its data: the calls of the
// list's lines, the calls in all and today, and the calls of the last 30 days by hour and by
// day. Read from the history's end, back to 30 days ago and no further.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "list/caller_list.h"
#include "list/history_record.h"

namespace tally::list {

constexpr int kSummaryDays = 30;

// A list line's call, where the history holds it.
struct ListedCall {
  bool known = false;
  HistoryCall call;
};
using ListedCalls = std::array<ListedCall, kListLength>;

struct HistorySummary {
  bool any = false;         // the history holds a call
  std::uint64_t total = 0;  // the last call's number
  std::uint64_t today = 0;
  std::array<std::uint64_t, 24> perHour{};              // of the last 30 days, by hour of the day
  std::array<std::uint64_t, kSummaryDays> perDay{};     // the last 30 days, the oldest first
  std::array<std::int32_t, kSummaryDays> dayNumbers{};  // those days (util/calendar.h)
  ListedCalls listed;
};

// The summary of the history at `path` on the day `year`-`month`-`day`, for the list's lines:
// 0, with an empty summary where there is no history; else the open's error.
int SummariseHistory(std::string_view path, const ListLines& lines, int year, int month, int day,
                     HistorySummary& summary);

}  // namespace tally::list
