// Runs the built program as the host would: in a directory, without a controlling terminal
// (so its console text goes to standard error), with the clock set to a chosen moment.
#pragma once

#include <string>
#include <vector>

namespace tally::testing {

struct RunResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  std::string errorOutput;
  std::string standardOutput;
};

// Seconds since 1970 of a UTC moment; the runs have TZ=UTC.
long long Epoch(int year, int month, int day, int hour, int minute, int second);

// 15:07:45 on 21 June 1994, the moment of the runs unless a test picks another.
long long DefaultMoment();

// `wrapper`, when given, runs the program: strace and its options, say. The environment has no
// locale unless `extraEnvironment` ("NAME=value" entries) gives one.
RunResult RunTally(const std::string& directory, const std::vector<std::string>& arguments,
                   long long epoch = DefaultMoment(), const std::vector<std::string>& wrapper = {},
                   const std::vector<std::string>& extraEnvironment = {});

}  // namespace tally::testing
