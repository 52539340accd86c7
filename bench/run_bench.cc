// Measures a complete tally run on the example board against two floors: an empty C program
// (the cost of starting a process) and reference_run.c, a C program that makes exactly the file
// calls a run needs and nothing else (both built here with -static -O2). The three are
// alternated, each run a fresh process, each on a board of its own, and the medians printed.
//
//   run_bench [ROUNDS]     (default 400)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 400;
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path source = fs::path(TALLY_SOURCE_DIR);
  const std::string tally = (self.parent_path().parent_path() / "tally").string();
  const fs::path work = tally::bench::MakeWorkDirectory("tally-run-bench");

  const std::string empty =
      tally::bench::BuildStaticC(work, "empty", tally::bench::kEmptyProgram).string();
  const std::string reference =
      tally::bench::BuildStaticC(work, "reference",
                                 Slurp(source / "bench" / "reference_run.c").c_str())
          .string();
  const fs::path probe = tally::bench::BuildStaticC(work, "probe", tally::bench::kProbeProgram);
  const fs::path tallyBoard = work / "tally-board";
  const fs::path referenceBoard = work / "reference-board";
  fs::copy(source / "examples" / "board", tallyBoard, fs::copy_options::recursive);
  fs::copy(source / "examples" / "board", referenceBoard, fs::copy_options::recursive);

  struct Contender {
    const char* name;
    std::vector<std::string> command;
    fs::path directory;
    std::vector<double> milliseconds;
  };
  std::vector<Contender> contenders = {
      {"empty C program (starting a process)", {empty}, work, {}},
      {"reference C program (the file calls)", {reference}, referenceBoard, {}},
      {"tally, a complete run", {tally, "TALLY.CFG"}, tallyBoard, {}},
  };
  for (int i = 0; i < 20; ++i) {  // warm up the caches
    for (Contender& c : contenders) tally::bench::TimeRun(c.command, c.directory);
  }
  for (int i = 0; i < rounds; ++i) {
    for (Contender& c : contenders) {
      c.milliseconds.push_back(1000 * tally::bench::TimeRun(c.command, c.directory));
    }
  }
  std::printf("medians of %d alternating rounds on the example board\n", rounds);
  for (const Contender& c : contenders) {
    std::printf("%-40s %8.3f ms %8ld KiB peak RSS\n", c.name, tally::bench::Median(c.milliseconds),
                tally::bench::PeakMemoryKib(probe, c.command, c.directory));
  }
  const double tallyMs = tally::bench::Median(contenders[2].milliseconds);
  std::printf("tally / empty program: %.2fx; tally / reference: %.3fx\n",
              tallyMs / tally::bench::Median(contenders[0].milliseconds),
              tallyMs / tally::bench::Median(contenders[1].milliseconds));
  return 0;
}
