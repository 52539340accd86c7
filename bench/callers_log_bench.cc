// Measures the callers-log scan on large generated logs of many shapes: a whole tally run on a
// board whose CALLERS.TMP is the log, beside a plain read() pass over the same file in 64 KiB
// blocks (the floor: every byte has to be looked at), each a separate process, round-robin,
// hot page cache. Then peak memory with a large log and with a small one, measured through a
// tiny static launcher.
//
//   callers_log_bench [SIZE_MIB] [ROUNDS] [--scan-only]     (defaults: 256, 7)
//
// Then the scan alone, in this process, with each kernel the processor runs, beside a read()
// pass in blocks of the scan's size: what a processor with only SSE2 (or none) would see.
//
// Everything it generates lives in one temporary directory, removed when it ends. The board
// keeps its caller off the list (rule 20<, level 10), so that a run is the scan and the two
// screens, without the list's syncs to the disk.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "input/callers_log.h"
#include "platform/file_system.h"
#include "util/byte_mask.h"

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

// The same line every time.
std::function<std::string(unsigned)> Fixed(const std::string& line) {
  return [line](unsigned) { return line; };
}

std::string Padded(std::string line, std::size_t width) {
  line.resize(width, ' ');
  return line;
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
      {"every line \"called\" as word 3, no word 5",
       [](std::uint64_t size) { return Lines(size, Fixed("JOHN SMITH called back"), "\r\n"); }},
      {"every line \"called\" as word 2, no word 4",
       [](std::uint64_t size) { return Lines(size, Fixed("JOHN called back"), "\r\n"); }},
      {"every line \"called\" as word 4, no word 6",
       [](std::uint64_t size) {
         return Lines(size, Fixed("12-21-24 JOHN SMITH called back"), "\r\n");
       }},
      {"every line \"called\" as words 2, 3 and 4",
       [](std::uint64_t size) {
         return Lines(size, Fixed("JOHN called called called at 14:35"), "\r\n");
       }},
      {"dated call lines of 80 characters",
       [](std::uint64_t size) {
         return Lines(
             size, [](unsigned n) { return Padded(CallLine(n, true), 80); }, "\r\n");
       }},
      {"dated call lines of 81 characters",
       [](std::uint64_t size) {
         return Lines(
             size, [](unsigned n) { return Padded(CallLine(n, true), 81); }, "\r\n");
       }},
      {"\"called\" at columns 75 to 80 (no time shown)",
       [](std::uint64_t size) {
         return Lines(
             size,
             [](unsigned n) { return std::string(73 + n % 6, 'y') + " called at 10:00"; },
             "\r\n");
       }},
      {"empty lines (CRs only)", [](std::uint64_t size) { return std::string(size, '\r'); }},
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

// One read() pass over the file in 128 KiB blocks.
void ReadPass(tally::platform::FileHandle file, std::uint64_t size) {
  static std::vector<char> buffer(128 * 1024);
  for (std::size_t got = 1; size > 0 && got > 0; size -= got) {
    if (tally::platform::ReadBytes(file, buffer.data(), buffer.size(), got) != 0) std::exit(1);
  }
}

// The wall time of `work` on the file, opened and closed around it, in seconds.
double InProcess(const std::string& path,
                 const std::function<void(tally::platform::FileHandle, std::uint64_t)>& work) {
  tally::platform::FileHandle file = tally::platform::kNoHandle;
  std::uint64_t size = 0;
  if (tally::platform::OpenForReading(path, file, size) != 0) std::exit(1);
  const auto start = std::chrono::steady_clock::now();
  work(file, size);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  tally::platform::CloseFileHandle(file);
  return elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const bool scanOnly = argc > 3 && std::string(argv[3]) == "--scan-only";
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
  for (int round = 0; round < (scanOnly ? 0 : rounds); ++round) {
    for (Measured& m : measured) {
      m.read.push_back(tally::bench::TimeRun({readPass, logOf(m)}, m.board));
      m.tally.push_back(tally::bench::TimeRun({tally, "BENCH"}, m.board));
    }
  }

  if (!scanOnly) {
    std::printf("\nlogs of %llu MiB, medians of %d rounds, hot page cache\n",
                static_cast<unsigned long long>(mib), rounds);
    std::printf("%-50s %10s %10s %8s\n", "log shape", "tally s", "read() s", "ratio");
    for (const Measured& m : measured) {
      const double t = tally::bench::Median(m.tally);
      const double r = tally::bench::Median(m.read);
      std::printf("%-50s %10.4f %10.4f %8.2f\n", m.shape->name, t, r, t / r);
    }
  }

  // The scan alone, with each kernel, beside reading the file in blocks of the same size.
  std::vector<tally::util::MaskKernel> kernels;
  for (tally::util::MaskKernel kernel : tally::util::kMaskKernels) {
    if (tally::util::KernelRuns(kernel)) kernels.push_back(kernel);
  }
  std::printf("\nthe scan alone in this process / a read() pass in 128 KiB blocks, medians\n");
  std::printf("%-50s", "log shape");
  for (tally::util::MaskKernel kernel : kernels) {
    std::printf(" %8s", std::string(tally::util::NameOf(kernel)).c_str());
  }
  std::printf("\n");
  for (const Measured& m : measured) {
    const std::string log = logOf(m);
    std::vector<double> read;
    std::vector<std::vector<double>> scans(kernels.size());
    for (int round = 0; round < rounds; ++round) {
      read.push_back(InProcess(log, [](tally::platform::FileHandle file, std::uint64_t size) {
        ReadPass(file, size);
      }));
      for (std::size_t k = 0; k < kernels.size(); ++k) {
        scans[k].push_back(
            InProcess(log, [&](tally::platform::FileHandle file, std::uint64_t size) {
              tally::input::ScanCallersFileWith(file, size, log, 128 * 1024, kernels[k]);
            }));
      }
    }
    std::printf("%-50s", m.shape->name);
    for (const std::vector<double>& scan : scans) {
      std::printf(" %8.2f", tally::bench::Median(scan) / tally::bench::Median(read));
    }
    std::printf("\n");
  }

  if (scanOnly) return 0;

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
