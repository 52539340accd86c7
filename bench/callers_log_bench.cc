// Measures the callers-log scan on a large generated log: a whole tally run on a board whose
// CALLERS.TMP is that log, beside grep -F -c called and a plain read() pass over the same
// file, each a separate process, alternated, with wall time and peak memory (maxrss).
//
//   callers_log_bench [SIZE_MIB]     (default 1024)
//
// Everything it generates lives in one temporary directory, removed when it ends.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// About one line in five records a call; the others are what a host logs besides. In the
// "dated" form the call lines begin with a date and a time, which puts "called" in word 5,
// where it never counts: no line gives a time, and the whole log must be searched.
void GenerateLog(const fs::path& path, std::uint64_t size, bool dated) {
  const fs::path marker = path.string() + (dated ? ".dated" : ".plain");
  if (fs::exists(path) && fs::file_size(path) == size && fs::exists(marker)) return;
  fs::remove(path.string() + ".dated");
  fs::remove(path.string() + ".plain");
  std::printf("generating %s (%llu bytes)...\n", path.c_str(),
              static_cast<unsigned long long>(size));
  std::FILE* out = std::fopen(path.c_str(), "wb");
  const char* others[] = {
      "12-21-24 14:36 JOHN SMITH opened conference 3 (Gardening)\r\n",
      "12-21-24 14:40 JOHN SMITH downloaded MARIGOLD.ZIP 145,233 bytes\r\n",
      "12-21-24 14:52 JOHN SMITH logged off normally\r\n",
      "12-21-24 14:53 ------------------------------------------\r\n",
  };
  std::string block;
  std::uint64_t written = 0;
  unsigned line = 0;
  while (written < size) {
    block.clear();
    while (block.size() < (1u << 20)) {
      if (line % 5 == 0) {
        char called[96];
        std::snprintf(called, sizeof called,
                      "%sJOHN SMITH called at %02u:%02u from SPRINGFIELD\r\n",
                      dated ? "12-21-24 14:35 " : "", line / 60 % 24, line % 60);
        block += called;
      } else {
        block += others[line % 4];
      }
      ++line;
    }
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
    std::fwrite(block.data(), 1, n, out);
    written += n;
  }
  std::fclose(out);
  WriteFile(marker, "");
}

double RunChild(const std::vector<std::string>& argv, const fs::path& directory) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    // Not /dev/null: grep stops at the first match when it sees its output goes nowhere.
    const int out = open("bench.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && argv[0] != "grep")) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return elapsed.count();
}

int ReadPass(const char* path) {
  const int fd = open(path, O_RDONLY);
  std::vector<char> buffer(64 * 1024);  // the size the scan reads in
  unsigned long long total = 0;
  for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
    total += static_cast<unsigned long long>(n);
  return total > 0 ? 0 : 1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Measure(const fs::path& tally, const fs::path& self, const fs::path& probe,
             const fs::path& directory, const fs::path& log) {
  const double megabytes = static_cast<double>(fs::file_size(log)) / 1e6;
  struct Contender {
    const char* name;
    std::vector<std::string> argv;
    std::vector<double> seconds;
  };
  std::vector<Contender> contenders = {
      {"tally run", {tally.string(), "BENCH"}, {}},
      {"grep -F -c called", {"grep", "-F", "-c", "called", log.string()}, {}},
      {"read() pass, 64 KiB blocks", {self.string(), "--read-pass", log.string()}, {}},
  };
  RunChild(contenders[2].argv, directory);  // the log into the page cache
  for (int round = 0; round < 7; ++round) {
    for (Contender& c : contenders) c.seconds.push_back(RunChild(c.argv, directory));
  }
  std::printf("log: %.0f MB, medians of 7 alternating runs\n", megabytes);
  std::printf("%-28s %10s %10s %14s\n", "", "seconds", "MB/s", "peak RSS KiB");
  for (const Contender& c : contenders) {
    const double seconds = Median(c.seconds);
    std::printf("%-28s %10.4f %10.0f %14ld\n", c.name, seconds, megabytes / seconds,
                tally::bench::PeakMemoryKib(probe, c.argv, directory));
  }
  const double tallySeconds = Median(contenders[0].seconds);
  std::printf("tally: %.1fx the speed of grep, %.2fx the time of the read() pass\n",
              Median(contenders[1].seconds) / tallySeconds,
              tallySeconds / Median(contenders[2].seconds));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--read-pass") return ReadPass(argv[2]);
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const fs::path directory = tally::bench::MakeWorkDirectory("tally-log-bench");
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path tally = self.parent_path().parent_path() / "tally";

  fs::create_directories(directory / "host");
  fs::create_directories(directory / "display");
  const fs::path log = directory / "host" / "CALLERS.TMP";
  WriteFile(directory / "TALLY.CFG", "\r\nBench\r\n\r\n\r\nBENCH\r\ndisplay\\\r\nhost\\\r\n\r\n");
  WriteFile(directory / "host" / "MGDOORS.DAT", "\r\nJOHN SMITH\r\n");
  const fs::path probe =
      tally::bench::BuildStaticC(directory, "probe", tally::bench::kProbeProgram);
  const fs::path empty =
      tally::bench::BuildStaticC(directory, "empty", tally::bench::kEmptyProgram);
  for (const bool dated : {false, true}) {
    GenerateLog(log, mib << 20, dated);
    WriteFile(directory / "TALLY.DAT", "");
    std::printf("\n%s\n",
                dated ? "call lines with a date in front: no line counts, the whole log is searched"
                      : "call lines as the host writes them: the last one gives the time");
    Measure(tally, self, probe, directory, log);
  }

  // Peak memory does not grow with the log.
  const fs::path small = directory / "small";
  fs::create_directories(small / "host");
  fs::create_directories(small / "display");
  fs::copy_file(directory / "TALLY.CFG", small / "TALLY.CFG", fs::copy_options::overwrite_existing);
  fs::copy_file(directory / "host" / "MGDOORS.DAT", small / "host" / "MGDOORS.DAT",
                fs::copy_options::overwrite_existing);
  WriteFile(small / "TALLY.DAT", "");
  GenerateLog(small / "host" / "CALLERS.TMP", 64 << 10, false);
  std::printf(
      "\npeak RSS KiB: tally with a 64 KiB log %ld, with the %llu MiB log %ld; "
      "an empty static C program %ld\n",
      tally::bench::PeakMemoryKib(probe, {tally.string(), "BENCH"}, small),
      static_cast<unsigned long long>(mib),
      tally::bench::PeakMemoryKib(probe, {tally.string(), "BENCH"}, directory),
      tally::bench::PeakMemoryKib(probe, {empty.string()}, directory));
  return 0;
}
