#include "watch/watcher.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "watch/run_report.h"
#include "watch/watch_names.h"

namespace tally::watch {

namespace {

// A trigger that another program holds (Windows: the batch still has it open) is tried again
// for this long before it is reported and left alone.
constexpr long long kHeldForMs = 10 * 1000;

// How often the watcher looks for TALLY.RUN by itself, for a drive that another machine writes
// and that tells nothing of it; a held trigger is tried again sooner.
constexpr int kLookEveryMs = 2000;
constexpr int kHeldLookEveryMs = 200;

// The name the board's batch writes, looked at on the timer.
constexpr std::string_view kTrigger = "TALLY.RUN";

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A message of the watcher's own on standard error, before it serves or when it cannot.
void Complain(const std::string& text) { platform::WriteReport(true, WatcherLine(text)); }

std::string Joined(const std::string& directory, const std::string& name) {
  return directory + (directory.ends_with('/') || directory.ends_with('\\') ? "" : "/") + name;
}

// The program: the one given (resolved against the directory the watcher started in), else the
// tally beside the watcher, else the one on the PATH.
std::string ProgramToRun(const std::string& given) {
  const std::string tally = platform::ExecutableName("tally");
  if (given.empty()) {
    const std::string beside = platform::ResolvedPath(Joined(platform::OwnDirectory(), tally));
    return !beside.empty() ? beside : platform::FoundOnPath(tally);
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

// The wait files that stand now: TALLY.W<digits>, regular files only.
std::vector<std::string> WaitFilesThere(const Watcher& watcher) {
  std::vector<std::string> waits;
  for (const std::string& name : platform::ListNames(watcher.directory)) {
    if (IsWaitFileName(name) &&
        platform::LookAt(watcher.directory, name).kind == platform::EntryKind::kRegularFile) {
      waits.push_back(name);
    }
  }
  return waits;
}

// One run for the claimed trigger: its outcome reported, the wait files it serves gone.
void RunOne(Watcher& watcher) {
  const std::vector<std::string> waits = WaitFilesThere(watcher);
  const platform::ProgramRun run =
      platform::RunProgram(watcher.program, {"TALLY.CFG"}, watcher.directory, watcher.account.home);
  for (const std::string& wait : waits) platform::RemoveFileInDirectory(watcher.directory, wait);
  watcher.failed = watcher.failed || !FailureReason(run, watcher.program).empty();
  Report(watcher, RunOutcome(run, watcher.program));
}

// Claims the trigger by renaming it to a name of this claim's own: of two watchers, or a
// watcher and a trigger that is replaced meanwhile, one rename wins. 0 or the system's error.
int Claim(const Watcher& watcher, const std::string& name, std::string& claim) {
  int error = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    claim = ClaimName(platform::UnforeseeableNumber());
    error = platform::RenameInDirectory(watcher.directory, name, claim);
    if (error != platform::kAlreadyExists) return error;
  }
  return error;
}

// A trigger that could not be claimed: tried again at each look (soon while another program
// may let it go), and reported once; never a run of its own until it is claimed. True while
// it is worth trying again soon.
bool Refused(Watcher& watcher, const std::string& name, std::uint64_t identity, int error) {
  Refusal& refusal = watcher.refused[name];
  const long long now = NowMs();
  if (refusal.firstMs == 0 || refusal.identity != identity) refusal = {identity, now, false};
  if (platform::IsInUseByAnother(error) && now - refusal.firstMs < kHeldForMs) return true;
  if (!refusal.reported) {
    Report(watcher, "left alone for now: " + name + " cannot be claimed (" +
                        platform::DescribeOsError(error) + ")");
    refusal.reported = true;
    watcher.failed = true;
  }
  return false;
}

}  // namespace

bool PrepareWatcher(const WatchOptions& options, Watcher& watcher, std::string& problem) {
  watcher.once = options.once;
  // The account first: nothing in the board is looked at with more power than it has.
  if (!platform::IsDirectory(options.directory)) {
    problem = options.directory + " is not a directory";
    return false;
  }
  if (!platform::TakeAccount(options.directory, options.account, watcher.account, problem)) {
    return false;
  }
  watcher.directory = platform::ResolvedPath(options.directory);
  if (watcher.directory.empty() || !platform::IsDirectory(watcher.directory)) {
    problem = options.directory + " cannot be reached by " + watcher.account.name;
    return false;
  }
  if (platform::LookAt(watcher.directory, "TALLY.CFG").kind != platform::EntryKind::kRegularFile) {
    problem = options.directory + " holds no TALLY.CFG, so it is not TALLY's directory";
    return false;
  }
  watcher.program = ProgramToRun(options.program);
  const std::string named = options.program.empty() ? "tally" : options.program;
  if (watcher.program.empty()) {
    problem = named + " is not an executable file";
    return false;
  }
  // The board's directory is written by the emulator, its doors and its callers.
  if (Inside(watcher.program, watcher.directory)) {
    problem = named + " lies inside the board's directory, which others can write";
    return false;
  }
  if (!platform::IsTrustedProgram(watcher.program, watcher.account, problem)) return false;
  if (!options.web.empty()) {
    watcher.web = platform::ResolvedPath(options.web);
    if (watcher.web.empty() || !platform::IsDirectory(watcher.web)) {
      problem = options.web + ", for --web, is not a directory";
      return false;
    }
  }
  if (!platform::HoldWatcherLock(watcher.directory, watcher.alone)) {
    problem = "another tally-watch already serves " + watcher.directory;
    return false;
  }
  return true;
}

void Report(Watcher& watcher, const std::string& outcome) {
  const platform::LocalDateTime now = platform::ReadClock();
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  if (platform::WriteReport(false, ReportLine(when, watcher.directory, outcome)) ||
      watcher.reportBroken) {
    return;
  }
  watcher.reportBroken = true;
  Complain(
      "the report cannot be written to standard output (closed, or full and unread); "
      "tally-watch serves on without it");
}

std::vector<std::string> TriggersThere(const Watcher& watcher) {
  std::vector<std::string> triggers;
  for (std::string& name : platform::ListNames(watcher.directory)) {
    if (IsTriggerName(name)) triggers.push_back(std::move(name));
  }
  return triggers;
}

bool RunPending(Watcher& watcher, std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& name) { return !IsTriggerName(name); });
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  bool ran = true;
  bool held = false;
  while (ran && !platform::StopRequested()) {
    ran = false;
    held = false;
    for (const std::string& name : names) {
      const platform::DirectoryEntry entry = platform::LookAt(watcher.directory, name);
      if (entry.kind == platform::EntryKind::kNothing) {
        watcher.refused.erase(name);
        continue;
      }
      if (entry.kind == platform::EntryKind::kOther) {
        if (watcher.notRegular.insert(name).second) {
          Report(watcher, "left alone: " + name + " is not a regular file");
          watcher.failed = true;
        }
        continue;
      }
      std::string claim;
      const int error = Claim(watcher, name, claim);
      if (platform::IsNoSuchFile(error)) continue;  // taken by another, or gone
      if (error != 0) {
        held = Refused(watcher, name, entry.identity, error) || held;
        continue;
      }
      watcher.refused.erase(name);
      platform::RemoveFileInDirectory(watcher.directory, claim);
      RunOne(watcher);
      Publish(watcher);
      ran = true;
      break;  // looked at anew: a trigger may have come meanwhile
    }
  }
  return held;
}

void Publish(Watcher& watcher) {
  if (watcher.web.empty()) return;
  const platform::ProgramRun run = platform::RunProgram(watcher.program, {"--publish", watcher.web},
                                                        watcher.directory, watcher.account.home);
  const std::string why = FailureReason(run, watcher.program);
  if (why.empty()) return;
  Report(watcher, "could not publish in " + watcher.web + ": " + why);
  watcher.failed = true;
}

namespace {

// Serves until the watch ends (exit code 1) or a stop is asked for (0).
int Serve(Watcher& watcher) {
  // Only once the watch is in place can no trigger slip by: then look for one left before.
  platform::DirectoryWatch watch;
  if (const int error = platform::StartWatching(watcher.directory, watch); error != 0) {
    Complain(watcher.directory + " cannot be watched (" + platform::DescribeOsError(error) + ")");
    return 1;
  }
  Report(watcher,
         "watching for TALLY.RUN as " + watcher.account.name + ", running " + watcher.program);
  Publish(watcher);  // the page is there before the first call
  std::vector<std::string> names = TriggersThere(watcher);
  while (!platform::StopRequested()) {
    const bool held = RunPending(watcher, names);
    const platform::DirectoryChanges changes =
        platform::WaitForChanges(watch, held ? kHeldLookEveryMs : kLookEveryMs);
    if (changes.ended) {
      Report(watcher, "stopped: the watch on the directory has ended (removed or moved?)");
      return 1;
    }
    if (changes.lost) {
      names = TriggersThere(watcher);
    } else {
      names = changes.names;
      names.emplace_back(kTrigger);
      for (const auto& [name, refusal] : watcher.refused) names.push_back(name);
    }
  }
  Report(watcher, "stopped, as asked");
  return 0;
}

}  // namespace

int WatchMain(const std::vector<std::string>& arguments) {
  WatchOptions options;
  std::string problem;
  switch (ReadWatchOptions(arguments, options, problem)) {
    case Asked::kHelp: platform::WriteReport(false, WatchUsageText()); return 0;
    case Asked::kVersion: platform::WriteReport(false, "tally-watch " TALLY_VERSION "\n"); return 0;
    case Asked::kUsageError: Complain(problem + "; see tally-watch --help"); return 2;
    case Asked::kWatch: break;
  }
  platform::CatchStopSignals();
  Watcher watcher;
  if (!PrepareWatcher(options, watcher, problem)) {
    Complain(problem);
    return 2;
  }
  if (!watcher.alone) {
    Complain("TALLY.CFG in " + watcher.directory +
             " may not be written by this account, so a second watcher of the board is not"
             " kept out");
  }
  if (!watcher.once) return Serve(watcher);
  Report(watcher,
         "looking for TALLY.RUN as " + watcher.account.name + ", running " + watcher.program);
  while (RunPending(watcher, TriggersThere(watcher))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kHeldLookEveryMs));
  }
  return watcher.failed ? 1 : 0;
}

}  // namespace tally::watch
