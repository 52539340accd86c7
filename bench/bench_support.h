// What the benchmarks share: small static C programs that they build with the system's cc.
// A child's peak memory (maxrss) includes what its parent had mapped when it forked, so peak
// memory is measured through a tiny static parent, the probe, rather than from the benchmark.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdlib.h>  // mkdtemp
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
