#include "watch/watcher.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "util/text.h"
#include "watch/watch_names.h"

namespace tally::watch {

namespace {

// A trigger that another program holds (Windows: the batch still has it open) is tried again
// for this long before it is reported and left alone.
constexpr long long kHeldForMs = 10 * 1000;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Say(platform::FileHandle stream, const std::string& text) {
  platform::WriteBytes(stream, text.data(), text.size());
}

// What a run's output or the log gives for the report: visible characters only, one line.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) c = c == '\r' || c == '\n' ? ' ' : c;
  line = util::BlankControlCharacters(line);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string LastLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const std::size_t end = text.find_last_of("\r\n");
  return OneLine(end == std::string_view::npos ? text : text.substr(end + 1));
}

// The size of TALLY.ERR, and its last bytes.
std::uint64_t LogSize(const std::string& log, std::string* tail = nullptr) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;
  if (platform::OpenForReading(log, handle, size) != 0) return 0;
  if (tail != nullptr) {
    const std::uint64_t from = size > 4096 ? size - 4096 : 0;
    tail->resize(static_cast<std::size_t>(size - from));
    std::size_t got = 0;
    platform::ReadBytesAt(handle, from, tail->data(), tail->size(), got);
    tail->resize(got);
  }
  platform::CloseFileHandle(handle);
  return size;
}

std::string Joined(const std::string& directory, const std::string& name) {
  return directory + (directory.ends_with('/') || directory.ends_with('\\') ? "" : "/") + name;
}

// The program: the one given (resolved against the directory the watcher started in), else the
// tally beside the watcher, else the one on the PATH.
std::string ProgramToRun(const std::string& given) {
  const std::string tally = platform::ExecutableName("tally");
  if (given.empty()) {
    const std::string beside = Joined(platform::OwnDirectory(), tally);
    return platform::IsExecutableFile(beside) ? beside : platform::FoundOnPath(tally);
  }
  if (given.find('/') == std::string::npos && given.find('\\') == std::string::npos) {
    return platform::FoundOnPath(given);
  }
  return platform::ResolvedPath(given);
}

bool Inside(const std::string& path, const std::string& directory) {
  return path.size() > directory.size() && path.starts_with(directory) &&
         (path[directory.size()] == '/' || path[directory.size()] == '\\' ||
          directory.ends_with('/') || directory.ends_with('\\'));
}

// One run for the claimed trigger: its outcome reported, the wait files it serves gone.
void RunOne(Watcher& watcher, const std::vector<std::string>& waits) {
  const std::string log = Joined(watcher.directory, "TALLY.ERR");
  const std::uint64_t before = LogSize(log);
  const platform::ProgramRun run =
      platform::RunProgram(watcher.program, {"TALLY.CFG"}, watcher.directory, watcher.account);
  for (const std::string& wait : waits) platform::RemoveFileInDirectory(watcher.directory, wait);
  std::string tail;
  if (LogSize(log, &tail) > before) {
    // The entry's last line: "Specific Error ====> " and what went wrong.
    std::string line = LastLine(tail);
    constexpr std::string_view kPrefix = "Specific Error ====> ";
    if (line.starts_with(kPrefix)) line = line.substr(kPrefix.size());
    Report(watcher, "failed: " + line);
    watcher.failed = true;
  } else if (run.exitCode != 0) {
    Report(watcher, "failed (exit code " + std::to_string(run.exitCode) +
                        (run.exitCode == -1 ? ", not started" : "") + "): " + LastLine(run.output));
    watcher.failed = true;
  } else if (!OneLine(run.output).empty()) {
    Report(watcher, "done: " + OneLine(run.output));
  } else {
    Report(watcher, "done");
  }
}

}  // namespace

bool PrepareWatcher(const WatchOptions& options, Watcher& watcher, std::string& problem) {
  watcher.once = options.once;
  watcher.directory = platform::ResolvedPath(options.directory);
  if (watcher.directory.empty() || !platform::IsDirectory(watcher.directory)) {
    problem = options.directory + " is not a directory";
    return false;
  }
  if (!platform::IsRegularFile(Joined(watcher.directory, "TALLY.CFG"))) {
    problem = options.directory + " holds no TALLY.CFG, so it is not TALLY's directory";
    return false;
  }
  watcher.program = ProgramToRun(options.program);
  const std::string named = options.program.empty() ? "tally" : options.program;
  if (watcher.program.empty() || !platform::IsExecutableFile(watcher.program)) {
    problem = named + " is not an executable file";
    return false;
  }
  // The board's directory is written by the emulator, its doors and its callers.
  if (Inside(watcher.program, watcher.directory)) {
    problem = named + " lies inside the board's directory, which others can write";
    return false;
  }
  if (!options.web.empty()) {
    watcher.web = platform::ResolvedPath(options.web);
    if (watcher.web.empty() || !platform::IsDirectory(watcher.web)) {
      problem = options.web + ", for --web, is not a directory";
      return false;
    }
  }
  if (!platform::AccountForRuns(watcher.directory, options.account, watcher.account, problem)) {
    return false;
  }
  if (!platform::HoldWatcherLock(watcher.directory, watcher.alone)) {
    problem = "another tally-watch already serves " + watcher.directory;
    return false;
  }
  return true;
}

void Report(const Watcher& watcher, const std::string& outcome) {
  const platform::LocalDateTime now = platform::ReadClock();
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  Say(platform::StandardOutput(),
      "tally-watch: " + std::string(when) + " " + watcher.directory + ": " + outcome + "\n");
}

bool RunPending(Watcher& watcher) {
  for (;;) {
    std::vector<platform::DirectoryEntry> entries = platform::ListDirectory(watcher.directory);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    bool retry = false;
    bool ran = false;
    for (const platform::DirectoryEntry& entry : entries) {
      if (!IsTriggerName(entry.name)) continue;
      const std::pair<std::string, std::uint64_t> which = {entry.name, entry.identity};
      if (!entry.regularFile) {
        if (bool& reported = watcher.unclaimed[which].second; !reported) {
          Report(watcher, "left alone: " + OneLine(entry.name) + " is not a regular file");
          reported = true;
          watcher.failed = true;
        }
        continue;
      }
      // A name of this claim's own: of two watchers, or a watcher and a trigger that is
      // replaced meanwhile, one rename wins, and only its watcher runs.
      const std::string claim = "TALLY.RUN." + std::to_string(platform::ProcessNumber()) + "." +
                                std::to_string(++watcher.claims) + ".claimed";
      const int error = platform::RenameInDirectory(watcher.directory, entry.name, claim);
      if (error == 0 || platform::IsNoSuchFile(error)) watcher.unclaimed.erase(which);
      if (error == 0) {
        std::vector<std::string> waits;
        for (const platform::DirectoryEntry& other : entries) {
          if (other.regularFile && IsWaitFileName(other.name)) waits.push_back(other.name);
        }
        platform::RemoveFileInDirectory(watcher.directory, claim);
        RunOne(watcher, waits);
        Publish(watcher);
        ran = true;
        break;  // the directory is looked at anew: a trigger may have come meanwhile
      }
      if (platform::IsNoSuchFile(error)) continue;  // taken by another, or gone
      // Tried again at each look (soon while another program may let it go), and reported
      // once: never a run of its own until it is claimed.
      auto& [firstRefused, reported] = watcher.unclaimed[which];
      const long long now = NowMs();
      if (firstRefused == 0) firstRefused = now;
      const bool held = platform::IsInUseByAnother(error);
      if (held && now - firstRefused < kHeldForMs) {
        retry = true;
      } else if (!reported) {
        Report(watcher, "left alone for now: " + OneLine(entry.name) + " cannot be claimed (" +
                            OneLine(platform::DescribeOsError(error)) + ")");
        reported = true;
        watcher.failed = true;
      }
    }
    if (!ran) return retry;
  }
}

void Publish(Watcher& watcher) {
  if (watcher.web.empty()) return;
  const platform::ProgramRun run = platform::RunProgram(watcher.program, {"--publish", watcher.web},
                                                        watcher.directory, watcher.account);
  if (run.exitCode == 0) return;
  Report(watcher, "could not publish in " + watcher.web + " (exit code " +
                      std::to_string(run.exitCode) + "): " + LastLine(run.output));
  watcher.failed = true;
}

int WatchMain(const std::vector<std::string>& arguments) {
  WatchOptions options;
  std::string problem;
  switch (ReadWatchOptions(arguments, options, problem)) {
    case Asked::kHelp: Say(platform::StandardOutput(), std::string(WatchUsageText())); return 0;
    case Asked::kVersion:
      Say(platform::StandardOutput(), "tally-watch " TALLY_VERSION "\n");
      return 0;
    case Asked::kUsageError:
      Say(platform::StandardError(),
          "tally-watch: " + OneLine(problem) + "; see tally-watch --help\n");
      return 2;
    case Asked::kWatch: break;
  }
  platform::EndOnStopSignals();
  Watcher watcher;
  if (!PrepareWatcher(options, watcher, problem)) {
    Say(platform::StandardError(), "tally-watch: " + OneLine(problem) + "\n");
    return 2;
  }
  const std::string whom = " as " + watcher.account.name;
  if (!watcher.alone) {
    Say(platform::StandardError(), "tally-watch: TALLY.CFG in " + watcher.directory +
                                       " may not be written by this account, so a second"
                                       " watcher of the board is not kept out\n");
  }
  if (watcher.once) {
    Say(platform::StandardOutput(), "tally-watch: looking in " + watcher.directory +
                                        " for TALLY.RUN, running " + watcher.program + whom + "\n");
    while (RunPending(watcher)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return watcher.failed ? 1 : 0;
  }
  // Only once the watch is in place can no trigger slip by: then look for one left before.
  platform::DirectoryWatch watch;
  if (const int error = platform::StartWatching(watcher.directory, watch); error != 0) {
    Say(platform::StandardError(), "tally-watch: " + watcher.directory + " cannot be watched (" +
                                       platform::DescribeOsError(error) + ")\n");
    return 1;
  }
  Say(platform::StandardOutput(), "tally-watch: watching " + watcher.directory +
                                      " for TALLY.RUN, running " + watcher.program + whom + "\n");
  Publish(watcher);  // the page is there before the first call
  for (;;) {
    const bool held = RunPending(watcher);
    // Looked at again now and then as well: a drive that another machine writes may tell
    // nothing of it.
    if (!platform::WaitForChange(watch, held ? 200 : 2000)) break;
  }
  Say(platform::StandardError(), "tally-watch: the watch on " + watcher.directory + " has ended\n");
  return 1;
}

}  // namespace tally::watch
