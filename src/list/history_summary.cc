#include "list/history_summary.h"

#include "list/call_history.h"
#include "list/recorded_call.h"
#include "util/calendar.h"

namespace tally::list {

namespace {

// How far back the list's lines are looked for: they are the newest calls on the list, behind
// the calls rolled up into them or kept off, and one the history lost in a crash.
constexpr int kMostLookedAt = 10'000;

}  // namespace

int SummariseHistory(std::string_view path, const ListLines& lines, int year, int month, int day,
                     HistorySummary& summary) {
  summary = {};
  const std::int32_t today = util::DayNumber(day, month, year);
  for (int back = 0; back < kSummaryDays; ++back) {
    summary.dayNumbers[static_cast<std::size_t>(kSummaryDays - 1 - back)] = today - back;
  }
  HistoryReader reader;
  if (const int error = OpenHistory(reader, path); error != 0) {
    return platform::IsNoSuchFile(error) ? 0 : error;
  }
  std::size_t next = 0;  // the list line looked for
  int lookedAt = 0;
  for (HistoryCall call; PreviousCall(reader, call);) {
    if (!summary.any) summary.total = call.number;
    summary.any = true;
    const std::int32_t back = today - util::DayNumber(call.day, call.month, call.year);
    const bool recent = back >= 0 && back < kSummaryDays;
    if (recent) {
      ++summary.perDay[static_cast<std::size_t>(kSummaryDays - 1 - back)];
      if (call.hour >= 0) ++summary.perHour[static_cast<std::size_t>(call.hour)];
      if (back == 0) ++summary.today;
    }
    while (next < lines.size() && lines[next].empty()) ++next;
    if (next < lines.size() && lookedAt++ < kMostLookedAt && call.leftOffBy.empty() &&
        ListLineOf(call) == lines[next]) {
      summary.listed[next++] = {true, call};
    }
    if (!recent && back > 0 && (next >= lines.size() || lookedAt >= kMostLookedAt)) break;
  }
  return 0;
}

}  // namespace tally::list
