// What the benchmarks share: small static C programs that they build with the system's cc.
// A child's peak memory (maxrss) includes what its parent had mapped when it forked, so peak
// memory is measured through a tiny static parent, the probe, rather than from the benchmark.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>  // mkdtemp
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" char** environ;

namespace tally::bench {

// An empty C program, built -static -O2: the floor of starting a process.
inline constexpr const char* kEmptyProgram = "int main(void) { return 0; }\n";

// Runs its arguments as a program and prints that program's peak memory in KiB on standard
// error.
inline constexpr const char* kProbeProgram = R"(#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  pid_t child = fork();
  if (child == 0) { execvp(argv[1], argv + 1); _exit(127); }
  int status = 0;
  struct rusage usage;
  wait4(child, &status, 0, &usage);
  fprintf(stderr, "%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
)";

namespace detail {
inline std::filesystem::path workDirectory;
inline void RemoveWorkDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(workDirectory, ignored);
}
}  // namespace detail

// A new directory under the temporary directory for what the benchmark generates (logs of a
// gigabyte among it), removed with everything in it when the process exits.
inline std::filesystem::path MakeWorkDirectory(const std::string& name) {
  std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  detail::workDirectory = pattern;
  std::atexit(detail::RemoveWorkDirectory);
  return detail::workDirectory;
}

// Builds the C source into `directory`/`name` and returns the program's path.
inline std::filesystem::path BuildStaticC(const std::filesystem::path& directory,
                                          const std::string& name, const char* source) {
  const std::filesystem::path file = directory / (name + ".c");
  std::ofstream(file) << source;
  const std::filesystem::path program = directory / name;
  const std::string command = "cc -static -O2 -o " + program.string() + " " + file.string();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "cannot build %s with cc -static (is the static C library there?)\n",
                 name.c_str());
    std::exit(1);
  }
  return program;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The wall time of one run of the command in `directory`, in seconds, with its output going
// nowhere. posix_spawn copies nothing of this process, so a large benchmark costs its children
// nothing; it must exit with 0.
inline double TimeRun(const std::vector<std::string>& command,
                      const std::filesystem::path& directory) {
  std::vector<char*> args;
  for (const std::string& word : command) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  int status = -1;
  if (posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ) == 0) {
    waitpid(child, &status, 0);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", command[0].c_str());
    std::exit(1);
  }
  return elapsed.count();
}

// The peak memory of one run of the command in `directory`, in KiB, through the probe.
inline long PeakMemoryKib(const std::filesystem::path& probe,
                          const std::vector<std::string>& command,
                          const std::filesystem::path& directory) {
  std::string line = "cd '" + directory.string() + "' && '" + probe.string() + "'";
  for (const std::string& word : command) line += " '" + word + "'";
  line += " 2>&1 >probe.out";  // the command's own output must not stop early at /dev/null
  FILE* out = popen(line.c_str(), "r");
  long kib = -1;
  if (out == nullptr || std::fscanf(out, "%ld", &kib) != 1) kib = -1;
  if (out != nullptr) pclose(out);
  return kib;
}

}  // namespace tally::bench
