// Runs the built program as the host would: in a directory, without a controlling terminal
// (so its console text goes to standard error), with the clock set to a chosen moment.
#pragma once

#include <string>
#include <vector>

namespace tally::testing {

struct RunResult {
  int exitCode = -1;      // -1 when the process did not exit normally
  bool timedOut = false;  // killed after the run's time limit
  double seconds = 0;
  std::string errorOutput;
  std::string standardOutput;
  std::string terminalOutput;  // what reached the terminal, when the run had one
};

// Seconds since 1970 of a UTC moment; the runs have TZ=UTC.
long long Epoch(int year, int month, int day, int hour, int minute, int second);

// 15:07:45 on 21 June 1994, the moment of the runs unless a test picks another.
long long DefaultMoment();

struct RunOptions {
  long long epoch = DefaultMoment();
  // Runs the program: strace and its options, say.
  std::vector<std::string> wrapper;
  // "NAME=value" entries; the environment has no locale unless one is given here.
  std::vector<std::string> environment;
  // Standard streams (0, 1, 2) that the program starts with closed.
  std::vector<int> closedStreams;
  // A program still running after this long is killed.
  int timeLimitSeconds = 60;
  // Killed (SIGKILL) this long after its start, when not 0: a run that dies at a random moment.
  int killAfterMicroseconds = 0;
  // A directory the program starts with open as descriptor 3, which TALLY.CFG can then name as
  // /dev/fd/3/: a host directory of its own for each of many runs in one board.
  std::string directoryOnFd3;
  // Words between the runner and the program: wine's "start /d DIR /unix", say.
  std::vector<std::string> beforeProgram;
  // The umask the program starts with, when not negative.
  int umask = -1;
  // The program starts with a terminal of its own (a pseudo-terminal in raw mode, so that the
  // bytes arrive as written), as on a sysop's console; standard error stays a file.
  bool terminal = false;
  // Runs this build's own program even where TALLY_PROGRAM names another (the Windows one): a
  // Linux node beside a Windows node.
  bool native = false;
};

RunResult RunTally(const std::string& directory, const std::vector<std::string>& arguments,
                   const RunOptions& options);

// One run for each entry of `options`, all started at once; their results in that order.
std::vector<RunResult> RunTallyAtOnce(const std::string& directory,
                                      const std::vector<std::string>& arguments,
                                      const std::vector<RunOptions>& options);

RunResult RunTally(const std::string& directory, const std::vector<std::string>& arguments,
                   long long epoch = DefaultMoment(), const std::vector<std::string>& wrapper = {},
                   const std::vector<std::string>& extraEnvironment = {});

// Whether the runs start another build of the program than this one's (TALLY_PROGRAM): the
// Windows program, under wine.
bool RunsTheWindowsProgram();

// The program's name as it gets it in a test's run, which its fixes name it by: the path a test
// starts it with.
std::string ProgramAsItSeesItself();

// The program as a shell command starts it: where TALLY_PROGRAM names another build, with the
// words of TALLY_PROGRAM_RUNNER before it, as RunTally starts it.
std::string ProgramCommand();

// What a shell command prints on standard output.
std::string CommandOutput(const std::string& command);

// The wrapper that runs the program as the unprivileged user nobody, for tests where file
// permissions matter (they stop nothing for root); empty when that is impossible here (not
// root, no setpriv, or a program that user cannot reach).
std::vector<std::string> AsNormalUser();

// Why a test that needs a normal user is skipped where AsNormalUser gave none.
inline constexpr char kNoNormalUser[] =
    "no normal user can be had here (needs root, setpriv, and a program that nobody can reach)";

// Hands the directory and everything in it to the user of AsNormalUser, and makes its way
// from the root reachable for it.
void GiveToNormalUser(const std::string& directory);

}  // namespace tally::testing
