// Repeats rolled up: the caller's newest entry, within the period, at its edges; across midnight,
// New Year and a clock set back; with the list full and with one entry.
#include "list/roll_up.h"

#include <gtest/gtest.h>

#include <string>

namespace tally::list {
namespace {

input::DoorInfoRecord Dana() {
  input::DoorInfoRecord door;
  door.callerName = "DANA WHITFIELD";
  door.callingFrom = "MILLBROOK, OR";
  door.baudText = "28800";
  door.ecText = "EC";
  door.nodeNumber = 1;
  return door;
}

input::NewCallerRecord At(int year, int month, int day, int hour, int minute) {
  input::NewCallerRecord call;
  call.year = year;
  call.month = month;
  call.day = day;
  call.timeOfDay = hour * 3600 + minute * 60;
  return call;
}

TEST(RollUpTest, TheNewestEntryWithinThePeriod) {
  const ListLines lines = {"SAM_X_ 9:00 PM_Jan 04_2400_EC_2",
                           "dana whitfield_MILLBROOK, OR_ 9:47 PM_Jan 04_28800_EC_1",
                           "DANA WHITFIELD_MILLBROOK, OR_ 8:30 PM_Jan 04_28800_EC_1"};
  struct Case {
    const char* name;
    input::NewCallerRecord call;
    int period;
    int place;
  };
  const Case cases[] = {
      {"within 30 minutes, any letter case", At(2027, 1, 4, 22, 10), 30, 1},
      {"at the period's very edge", At(2027, 1, 4, 22, 17), 30, 1},
      {"a minute past it", At(2027, 1, 4, 22, 18), 30, -1},
      {"no period", At(2027, 1, 4, 21, 50), 0, -1},
      {"a day later", At(2027, 1, 5, 21, 47), 60, -1},
      {"a day later, within a day", At(2027, 1, 5, 21, 47), 24 * 60, 1},
      // A clock set back an hour puts the call before the entry: within the period that way.
      {"a clock set back", At(2027, 1, 4, 21, 10), 60, 1},
      {"before the entry by more than the period", At(2027, 1, 4, 8, 0), 60, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RolledUpEntry(lines, Dana(), c.call, c.period), c.place);
  }
}

TEST(RollUpTest, AcrossMidnightAndNewYear) {
  const ListLines midnight = {"DANA WHITFIELD_MILLBROOK, OR_11:50 PM_Jan 04_28800_EC_1"};
  EXPECT_EQ(RolledUpEntry(midnight, Dana(), At(2027, 1, 5, 0, 10), 30), 0);
  EXPECT_EQ(RolledUpEntry(midnight, Dana(), At(2027, 1, 5, 0, 21), 30), -1);
  // The hour after midnight is 12 AM: 12:05 AM and 12:20 AM are a quarter of an hour apart.
  const ListLines afterMidnight = {"DANA WHITFIELD_MILLBROOK, OR_12:05 AM_Jan 05_28800_EC_1"};
  EXPECT_EQ(RolledUpEntry(afterMidnight, Dana(), At(2027, 1, 5, 0, 20), 30), 0);
  EXPECT_EQ(RolledUpEntry(afterMidnight, Dana(), At(2027, 1, 5, 12, 20), 30), -1);
  // A list of December, read in January: its date is last year's.
  const ListLines newYear = {"DANA WHITFIELD_MILLBROOK, OR_11:50 PM_Dec 31_28800_EC_1"};
  EXPECT_EQ(RolledUpEntry(newYear, Dana(), At(2027, 1, 1, 0, 10), 30), 0);
  EXPECT_EQ(RolledUpEntry(newYear, Dana(), At(2027, 1, 1, 0, 21), 30), -1);
  // An entry of no time, or of no date, rolls up nothing; nor does a call of no time.
  for (const char* vague : {"DANA WHITFIELD_MILLBROOK, OR_  :   AM_Jan 04_28800_EC_1",
                            "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Foo 04_28800_EC_1",
                            "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jan 4_28800_EC_1"}) {
    SCOPED_TRACE(vague);
    EXPECT_EQ(RolledUpEntry({vague}, Dana(), At(2027, 1, 4, 21, 50), 60), -1);
  }
  input::NewCallerRecord untimed = At(2027, 1, 4, 21, 50);
  untimed.timeOfDay = -1;
  EXPECT_EQ(RolledUpEntry({"DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jan 04_28800_EC_1"}, Dana(),
                          untimed, 60),
            -1);
}

TEST(RollUpTest, AFullListAndOneOfOneEntry) {
  ListLines full;
  for (std::size_t place = 0; place < full.size(); ++place) {
    full[place] = "CALLER " + std::to_string(place) + "_X_ 9:00 PM_Jan 04_2400_EC_2";
  }
  full[9] = "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jan 04_28800_EC_1";
  EXPECT_EQ(RolledUpEntry(full, Dana(), At(2027, 1, 4, 22, 0), 30), 9);
  const ListLines one = {"DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jan 04_28800_EC_1"};
  EXPECT_EQ(RolledUpEntry(one, Dana(), At(2027, 1, 4, 22, 0), 30), 0);
  EXPECT_EQ(RolledUpEntry(ListLines{}, Dana(), At(2027, 1, 4, 22, 0), 30), -1);
}

}  // namespace
}  // namespace tally::list
