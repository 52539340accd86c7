#include "watch/watcher.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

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

// A name whose triggers cannot be claimed is reported at most this often, however many files
// come and go under it.
constexpr long long kReportAgainAfterMs = 60 * 1000;

// The wait files one run removes after it, at most: memory that does not grow with what the
// board holds. A DOS batch names TALLY.W1 to TALLY.W99; one found past this waits for the
// next run.
constexpr std::size_t kMostWaitFiles = 1024;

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

enum class Names { kTriggers, kWaitFiles };

// The names of one kind in the directory, looked through once and without holding the rest:
// at most `most` of them.
std::vector<std::string> NamesThere(const Watcher& watcher, Names kind, std::size_t most) {
  std::vector<std::string> names;
  platform::NameListing listing;
  if (!platform::OpenListing(watcher.board, listing)) return names;
  for (std::string name; names.size() < most && platform::NextName(listing, name);) {
    if (kind == Names::kTriggers ? IsTriggerName(name) : IsWaitFileName(name)) {
      names.push_back(std::move(name));
    }
  }
  platform::CloseListing(listing);
  return names;
}

// The wait files that stand now: TALLY.W<digits>, regular files only.
std::vector<std::string> WaitFilesThere(const Watcher& watcher) {
  std::vector<std::string> waits = NamesThere(watcher, Names::kWaitFiles, kMostWaitFiles);
  std::erase_if(waits, [&](const std::string& name) {
    return platform::LookAt(watcher.board, name).kind != platform::EntryKind::kRegularFile;
  });
  return waits;
}

// One run for the claimed trigger: its outcome reported, the wait files it serves gone.
void RunOne(Watcher& watcher) {
  const std::vector<std::string> waits = WaitFilesThere(watcher);
  const platform::ProgramRun run =
      platform::RunProgram(watcher.program, {"TALLY.CFG"}, watcher.board, watcher.account.home);
  for (const std::string& wait : waits) platform::RemoveFileInDirectory(watcher.board, wait);
  watcher.failed = watcher.failed || !FailureReason(run, watcher.program).empty();
  Report(watcher, RunOutcome(run, watcher.program));
}

// Claims the trigger by renaming it to a name of this claim's own: of two watchers, or a
// watcher and a trigger that is replaced meanwhile, one rename wins.
platform::Error Claim(const Watcher& watcher, const std::string& name, std::string& claim) {
  platform::Error error;
  for (int attempt = 0; attempt < 4; ++attempt) {
    claim = ClaimName(platform::UnforeseeableNumber());
    error = platform::RenameInDirectory(watcher.board, name, claim);
    if (error.kind != platform::ErrorKind::kAlreadyExists) return error;
  }
  return error;
}

// A trigger that could not be claimed: tried again at each look (soon while another program
// may let it go), and reported once, and its name at most once a minute; never a run of its
// own until it is claimed. True while it is worth trying again soon.
bool Refused(Watcher& watcher, const std::string& name, std::uint64_t identity,
             const platform::Error& error) {
  Refusal& refusal = watcher.refused[name];
  const long long now = platform::MonotonicMs();
  if (refusal.firstMs == 0 || refusal.identity != identity) {
    refusal = {identity, now, false, refusal.reportedMs};
  }
  if (error.kind == platform::ErrorKind::kSystem && platform::IsInUseByAnother(error.code) &&
      now - refusal.firstMs < kHeldForMs) {
    return true;
  }
  if (!refusal.reported &&
      (refusal.reportedMs < 0 || now - refusal.reportedMs >= kReportAgainAfterMs)) {
    Report(watcher, "left alone for now: " + name + " cannot be claimed (" +
                        platform::Describe(error) + ")");
    refusal.reportedMs = now;
    watcher.failed = true;
  }
  refusal.reported = true;
  return false;
}

}  // namespace

bool PrepareWatcher(const WatchOptions& options, Watcher& watcher, std::string& problem) {
  watcher.once = options.once;
  // The board is opened once, with the power the watcher was started with; the account comes
  // next, and nothing in the board is looked at with more power than it has.
  if (!platform::OpenBoard(options.directory, watcher.board, problem) ||
      !platform::TakeAccount(watcher.board, options.account, watcher.account, problem)) {
    return false;
  }
  const std::string& directory = watcher.board.path;
  if (platform::LookAt(watcher.board, "TALLY.CFG").kind != platform::EntryKind::kRegularFile) {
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
  if (Inside(watcher.program, directory)) {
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
  if (!platform::HoldWatcherLock(watcher.board, watcher.alone)) {
    problem = "another tally-watch already serves " + directory;
    return false;
  }
  return true;
}

void Report(Watcher& watcher, const std::string& outcome) {
  const platform::LocalDateTime now = platform::ReadClock();
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  if (platform::WriteReport(false, ReportLine(when, watcher.board.path, outcome)) ||
      watcher.reportBroken) {
    return;
  }
  watcher.reportBroken = true;
  Complain(
      "the report cannot be written to standard output (closed, or full and unread); "
      "tally-watch serves on without it");
}

std::vector<std::string> TriggersThere(const Watcher& watcher) {
  // TALLY.RUN has 256 spellings in letter case: no more can stand in one directory.
  return NamesThere(watcher, Names::kTriggers, 256);
}

bool RunPending(Watcher& watcher, std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& name) { return !IsTriggerName(name); });
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  bool ran = true;
  bool held = false;
  while (ran && !platform::StopRequested() && watcher.lost.empty()) {
    ran = false;
    held = false;
    for (const std::string& name : names) {
      const platform::DirectoryEntry entry = platform::LookAt(watcher.board, name);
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
      // Before every run: no stop asked for, and the board still the directory that was opened,
      // its owner's.
      if (platform::StopRequested()) break;
      if (watcher.lost = platform::BoardChanged(watcher.board); !watcher.lost.empty()) break;
      std::string claim;
      const platform::Error error = Claim(watcher, name, claim);
      // Taken by another, or gone.
      if (error.kind == platform::ErrorKind::kSystem && platform::IsNoSuchFile(error.code))
        continue;
      if (error) {
        held = Refused(watcher, name, entry.identity, error) || held;
        continue;
      }
      watcher.refused.erase(name);
      platform::RemoveFileInDirectory(watcher.board, claim);
      RunOne(watcher);
      Publish(watcher);
      ran = true;
      break;  // looked at anew: a trigger may have come meanwhile
    }
  }
  return held;
}

void Publish(Watcher& watcher) {
  // After a stop nothing new starts: the call is recorded, and the page waits for the next start.
  if (watcher.web.empty() || platform::StopRequested()) return;
  const platform::ProgramRun run = platform::RunProgram(watcher.program, {"--publish", watcher.web},
                                                        watcher.board, watcher.account.home);
  const std::string why = FailureReason(run, watcher.program);
  if (why.empty()) return;
  Report(watcher, "could not publish in " + watcher.web + ": " + why);
  watcher.failed = true;
}

namespace {

// Why serving ended by itself: the board lost, or its watch ended. "" after a stop request.
std::string Ended(const Watcher& watcher, const platform::DirectoryChanges& changes) {
  if (!watcher.lost.empty()) return "stopped: " + watcher.lost;
  if (changes.ended) return "stopped: the watch on the directory has ended (removed or moved?)";
  return "";
}

// Serves until the watch ends or the board is lost (exit code 1), or a stop is asked for (0).
int Serve(Watcher& watcher) {
  // Only once the watch is in place can no trigger slip by: then look for one left before.
  // Without one (the account's change notifications are used up, say), the timer alone looks.
  platform::DirectoryWatch watch;
  if (const int error = platform::StartWatching(watcher.board, watch); error != 0) {
    Complain(watcher.board.path + " cannot be watched (" + platform::DescribeOsError(error) +
             "): looking for " + std::string(kTrigger) + " every 2 seconds instead");
  }
  Report(watcher,
         "watching for TALLY.RUN as " + watcher.account.name + ", running " + watcher.program);
  Publish(watcher);  // the page is there before the first call
  std::vector<std::string> names = TriggersThere(watcher);
  while (!platform::StopRequested()) {
    const bool held = RunPending(watcher, names);
    platform::DirectoryChanges changes;
    if (watcher.lost.empty()) {
      changes = platform::WaitForChanges(watch, held ? kHeldLookEveryMs : kLookEveryMs);
    }
    if (const std::string why = Ended(watcher, changes); !why.empty()) {
      Report(watcher, why);
      return 1;
    }
    if (changes.lost) {
      names = TriggersThere(watcher);
    } else {
      names = std::move(changes.names);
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
    Complain("TALLY.CFG in " + watcher.board.path +
             " may not be written by this account, so a second watcher of the board is not"
             " kept out");
  }
  if (!watcher.once) return Serve(watcher);
  Report(watcher,
         "looking for TALLY.RUN as " + watcher.account.name + ", running " + watcher.program);
  while (RunPending(watcher, TriggersThere(watcher))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kHeldLookEveryMs));
  }
  if (!watcher.lost.empty()) Report(watcher, "stopped: " + watcher.lost);
  return watcher.failed || !watcher.lost.empty() ? 1 : 0;
}

}  // namespace tally::watch
