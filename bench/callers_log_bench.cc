// Measures the callers-log scan on large generated logs of many shapes: a whole tally run on a
// board whose CALLERS.TMP is the log, beside a plain read() pass over the same file in 64 KiB
// blocks (the floor: every byte has to be looked at), each a separate process, round-robin,
// hot page cache. Then peak memory with a large log and with a small one, measured through a
// tiny static launcher.
//
//   callers_log_bench [SIZE_MIB] [ROUNDS]     (defaults: 256, 7)
//
// Everything it generates lives in one temporary directory, removed when it ends. The board
// keeps its caller off the list (rule 20<, level 10), so that a run is the scan and the two
// screens, without the list's syncs to the disk.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

const char* const kOthers[] = {
    "12-21-24 14:36 JOHN SMITH opened conference 3 (Gardening)",
    "12-21-24 14:40 JOHN SMITH downloaded MARIGOLD.ZIP 145,233 bytes",
    "12-21-24 14:52 JOHN SMITH logged off normally",
    "12-21-24 14:53 ------------------------------------------",
};

std::string CallLine(unsigned n, bool dated) {
  char line[96];
  std::snprintf(line, sizeof line, "%sJOHN SMITH called at %02u:%02u from SPRINGFIELD",
                dated ? "12-21-24 14:35 " : "", n / 60 % 24, n % 60);
  return line;
}

// Lines until the log is `size` bytes long: `line(n)` gives line n, `end` follows each.
std::string Lines(std::uint64_t size, const std::function<std::string(unsigned)>& line,
                  const std::string& end) {
  std::string log;
  log.reserve(size + 256);
  for (unsigned n = 0; log.size() < size; ++n) log += line(n) + end;
  log.resize(size);
  return log;
}

std::string Typical(std::uint64_t size, const std::string& end) {
  return Lines(
      size, [](unsigned n) { return n % 5 == 0 ? CallLine(n, false) : kOthers[n % 4]; }, end);
}

struct Shape {
  const char* name;
  std::function<std::string(std::uint64_t)> generate;
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"typical: a call line every five lines",
       [](std::uint64_t size) { return Typical(size, "\r\n"); }},
      {"call lines with a date in front (no time)",
       [](std::uint64_t size) {
         return Lines(
             size, [](unsigned n) { return n % 5 == 0 ? CallLine(n, true) : kOthers[n % 4]; },
             "\r\n");
       }},
      {"one line without any line end",
       [](std::uint64_t size) {
         std::string log = Typical(size, " ");
         return log;
       }},
      {"LF-only line ends (one line to the reader)",
       [](std::uint64_t size) { return Typical(size, "\n"); }},
      {"every line a dated call line",
       [](std::uint64_t size) {
         return Lines(
             size, [](unsigned n) { return CallLine(n, true); }, "\r\n");
       }},
      {"lone CRs as line ends", [](std::uint64_t size) { return Typical(size, "\r"); }},
      {"random lines",
       [](std::uint64_t size) {
         std::mt19937 random(20261222);
         const char* words[] = {"called",  "JOHN", "at",          "14:35", "x",  "recalled",
                                "called:", "from", "SPRINGFIELD", "A",     "  ", "\t"};
         return Lines(
             size,
             [&](unsigned) {
               std::string line;
               const int count = std::uniform_int_distribution<int>(0, 14)(random);
               for (int i = 0; i < count; ++i) {
                 line += words[std::uniform_int_distribution<int>(0, 11)(random)];
                 line += ' ';
               }
               return line;
             },
             "\r\n");
       }},
      {"an end-of-file mark early (at 1 KiB)",
       [](std::uint64_t size) {
         std::string log = Typical(size, "\r\n");
         log[1024] = '\x1A';
         return log;
       }},
      {"an end-of-file mark late (1 KiB before the end)",
       [](std::uint64_t size) {
         std::string log = Typical(size, "\r\n");
         log[size - 1024] = '\x1A';
         return log;
       }},
      {"\"called\" as word 2, 3 or 4 of 10 KB lines",
       [](std::uint64_t size) {
         return Lines(
             size,
             [](unsigned n) {
               const char* heads[] = {"JOHN called at 12:0", "JOHN SMITH called at 12:1",
                                      "A JOHN SMITH called at 12:2"};
               return std::string(heads[n % 3]) + std::to_string(n % 10) + " " +
                      std::string(10000, 'x');
             },
             "\r\n");
       }},
  };
  return shapes;
}

// The floor: a static C program that reads the file once in 64 KiB blocks.
constexpr const char* kReadPassProgram = R"(#include <fcntl.h>
#include <unistd.h>
int main(int argc, char** argv) {
  static char buffer[64 * 1024];
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  long long total = 0;
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) total += n;
  return total > 0 ? 0 : 1;
}
)";

// A board that reads `log` as its CALLERS.TMP and keeps its caller off the list.
fs::path MakeBoard(const fs::path& directory, const std::string& name, const std::string& log) {
  const fs::path board = directory / name;
  fs::create_directories(board / "host");
  fs::create_directories(board / "display");
  WriteFile(board / "TALLY.CFG", "\r\nBench\r\n\r\n\r\nBENCH\r\ndisplay\\\r\nhost\\\r\n20<\r\n");
  WriteFile(board / "host" / "MGDOORS.DAT",
            "\r\nJOHN SMITH\r\n\r\n\r\n2400\r\n\r\n\r\n\r\n\r\n\r\n10\r\n");
  WriteFile(board / "TALLY.DAT", "");
  WriteFile(board / "host" / "CALLERS.TMP", log);
  return board;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const fs::path directory = tally::bench::MakeWorkDirectory("tally-log-bench");
  const fs::path self = fs::canonical("/proc/self/exe");
  const std::string tally = (self.parent_path().parent_path() / "tally").string();
  const fs::path probe =
      tally::bench::BuildStaticC(directory, "probe", tally::bench::kProbeProgram);
  const std::string readPass =
      tally::bench::BuildStaticC(directory, "read-pass", kReadPassProgram).string();

  struct Measured {
    const Shape* shape;
    fs::path board;
    std::vector<double> tally, read;
  };
  std::vector<Measured> measured;
  std::printf("generating %zu logs of %llu MiB...\n", Shapes().size(),
              static_cast<unsigned long long>(mib));
  for (const Shape& shape : Shapes()) {
    const std::string name = "shape" + std::to_string(measured.size());
    measured.push_back({&shape, MakeBoard(directory, name, shape.generate(mib << 20)), {}, {}});
  }
  const auto logOf = [](const Measured& m) { return (m.board / "host" / "CALLERS.TMP").string(); };
  for (const Measured& m : measured) tally::bench::TimeRun({readPass, logOf(m)}, m.board);
  for (int round = 0; round < rounds; ++round) {
    for (Measured& m : measured) {
      m.read.push_back(tally::bench::TimeRun({readPass, logOf(m)}, m.board));
      m.tally.push_back(tally::bench::TimeRun({tally, "BENCH"}, m.board));
    }
  }

  std::printf("\nlogs of %llu MiB, medians of %d rounds, hot page cache\n",
              static_cast<unsigned long long>(mib), rounds);
  std::printf("%-50s %10s %10s %8s\n", "log shape", "tally s", "read() s", "ratio");
  for (const Measured& m : measured) {
    const double t = tally::bench::Median(m.tally);
    const double r = tally::bench::Median(m.read);
    std::printf("%-50s %10.4f %10.4f %8.2f\n", m.shape->name, t, r, t / r);
  }

  // Peak memory does not grow with the log.
  const fs::path small = MakeBoard(directory, "small", Typical(64 << 10, "\r\n"));
  long largest = 0;
  for (const Measured& m : measured) {
    largest = std::max(largest, tally::bench::PeakMemoryKib(probe, {tally, "BENCH"}, m.board));
  }
  const long smallKib = tally::bench::PeakMemoryKib(probe, {tally, "BENCH"}, small);
  std::printf(
      "\npeak RSS: %ld KiB with a 64 KiB log, at most %ld KiB with the %llu MiB logs: %.2fx\n",
      smallKib, largest, static_cast<unsigned long long>(mib),
      static_cast<double>(largest) / static_cast<double>(smallKib));
  return 0;
}
