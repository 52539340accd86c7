// The drive the board lives on, and how far the lock of its list reaches.
#include <algorithm>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "files/board_files.h"
#include "files/replacement.h"
#include "platform/file_system.h"
#include "platform/run_lock.h"

namespace tally::check {

namespace {

// What a volume that several machines share must be set to for their runs to see each other's
// lists and wait for each other's locks.
std::string SharedDriveNeeds(platform::DriveKind kind) {
  // The empty string doubles as the answer "not shared" for CheckSharing, so each network kind
  // must return some text. That text is a fragment: it continues "it needs " and gets its full
  // stop there.
  switch (kind) {
    case platform::DriveKind::kLocal: return "";
    case platform::DriveKind::kGlusterFs:
      // The keepalive figures add up to 2 s of silence plus 3 probes 1 s apart, about 5 s, which
      // matches the user timeout and stays under the 10 s after which waiting runs give up.
      return "performance.open-behind and performance.stat-prefetch off (gluster volume set "
             "VOLUME performance.open-behind off, and the same for the other): with either on, "
             "a run on one machine reads a list that another has already replaced, and callers "
             "are lost; and server.keepalive-time 2, server.keepalive-interval 1, "
             "server.keepalive-count 3 and server.tcp-user-timeout 5, which the server keeps "
             "and this mount does not show: with its defaults it keeps the lock of a machine "
             "that went away for about 40 s, and the other machines' runs give up after 10";
    case platform::DriveKind::kNfs:
      return "locks carried to the server (no nolock or local_lock mount option), and "
             "lookupcache=none or noac, so that each run finds the list that another machine "
             "has just put in place";
    case platform::DriveKind::kSmb:
      return "byte-range locks carried to the server (no nobrl mount option), and cache=strict "
             "(the default) or cache=none, never cache=loose";
    case platform::DriveKind::kOtherNetwork:
      return "byte-range locks carried between machines, and every run seeing at once the list "
             "that another machine has just renamed into place; TALLY has not been tried on it";
  }
  return "";
}

// The translators that lose callers on a shared board, and the volume settings that load them.
struct Translator {
  const char* name;
  const char* setting;
};
// A translator's name and its setting can differ (md-cache is loaded by stat-prefetch), hence the
// pairs. The advice for kGlusterFs and the sentence for "neither" below name them by hand and have
// to change with this table.
constexpr Translator kCallerLosing[] = {{"open-behind", "performance.open-behind"},
                                        {"md-cache", "performance.stat-prefetch"}};

// A GlusterFS mount lists the translators it has loaded: of those, the ones that lose callers,
// each with its setting; or that it lists none.
void CheckTranslators(Report& report, const platform::Drive& drive) {
  std::vector<std::string> loaded;
  // The order of the tests matters: without a mount point the path would begin at the root, so
  // nothing is listed then. A list that fails or is empty means unknown, which is no ground for a
  // warning.
  if (drive.mountPoint.empty() ||
      platform::ListDirectory(drive.mountPoint + "/.meta/graphs/active", loaded) != 0 ||
      loaded.empty()) {
    report.drive +=
        "  Its mount does not list its translators, so whether the volume has these settings "
        "is not known here: gluster volume info tells.\n";
    return;
  }
  bool any = false;
  for (const Translator& translator : kCallerLosing) {
    // The names are compared by their end, as a loaded translator carries the volume's name before
    // its own: "board-md-cache" ends in "-md-cache". The hyphen keeps a longer word that merely
    // ends the same way from matching.
    std::string suffix = "-";  // appended: GCC 12 warns of an overlap in "-" + a temporary
    suffix.append(translator.name);
    if (std::none_of(loaded.begin(), loaded.end(),
                     [&](const std::string& name) { return name.ends_with(suffix); })) {
      continue;
    }
    any = true;
    report.warnings.push_back(
        {"the GlusterFS volume has " + std::string(translator.setting) +
             " on (its mount has loaded the " + translator.name +
             " translator): a run on one machine can read a list that another has already "
             "replaced, and callers are lost",
         "gluster volume set VOLUME " + std::string(translator.setting) + " off"});
  }
  if (!any) {
    report.drive += "  Its mount has loaded neither open-behind nor md-cache: both are off.\n";
  }
}

}  // namespace

// Describes the drive first, then tries the board's lock for a moment to learn how far it reaches.
// Text is printed in the order it is appended to report.drive, so the lock's sentences follow the
// drive's.
void CheckSharing(Report& report) {
  const platform::Drive drive = platform::DriveOf(files::kListName);
  const std::string needs = SharedDriveNeeds(drive.kind);
  const std::string name =
      drive.name.empty() ? "a file system the system does not name" : drive.name;
  report.drive += "\nThe board's drive: " + name +
                  (needs.empty() ? ", not shared with other machines as far as this one knows.\n"
                                 : ", a network file system.\n  For runs on several machines "
                                   "at once it needs " +
                                       needs + ".\n");
  if (drive.kind == platform::DriveKind::kGlusterFs) CheckTranslators(report, drive);
  platform::RunLock lock;
  platform::OpenBoardLock(files::kListName, files::kLockAnchor, lock);
  // kHeld means that another run has the lock, not that this call took it: it leads to the
  // sentence at the end.
  const bool held = platform::TryLock(lock) == platform::LockTry::kHeld;
  // Copied before the release, so that the switch does not depend on what ReleaseLock leaves in
  // `lock`. Letting go before the findings are written keeps runs from waiting for the check.
  const platform::LockReach reach = lock.reach;
  platform::ReleaseLock(lock);
  switch (reach) {
    case platform::LockReach::kFileServer:
      report.drive +=
          "Runs wait for each other by a lock of a byte of TALLY.CFG, which file "
          "servers carry between machines.\n";
      break;
    case platform::LockReach::kWholeFile:
      // The same reach has two causes with different remedies: if ReplaceableError objects to
      // TALLY.CFG, the user's rights are to blame, otherwise the file system's locks are.
      if (files::ReplaceableError(files::kConfigName) != 0) {
        report.warnings.push_back(
            {"TALLY.CFG may not be written by the user that runs tally, so runs lock the whole "
             "file instead of a byte of it: local disks and GlusterFS carry that lock between "
             "machines, NFS and Windows shares do not, and runs on two machines at once there "
             "can lose callers",
             "let the user that runs tally write TALLY.CFG (no run ever writes it)"});
      } else {
        report.warnings.push_back(
            {"the drive locks no byte of TALLY.CFG, so runs lock the whole file: not every file "
             "server carries that lock between machines, and runs on two machines at once can "
             "lose callers",
             "turn on the file system's locks (for NFS, its lock service)"});
      }
      break;
    case platform::LockReach::kThisMachine:
      report.warnings.push_back(
          {"TALLY.CFG cannot be locked, so runs wait for each other on this machine only, and "
           "runs on two machines at once can lose callers",
           "let the user that runs tally write TALLY.CFG (no run ever writes it), on a file "
           "system that has locks"});
      break;
    case platform::LockReach::kNone:
      // The one reach that is a stop: a run that can lock nothing ends in a fatal error, while the
      // weaker locks above still let it complete at the risk of lost callers.
      report.stops.push_back(
          {"nothing of the board can be locked, neither TALLY.CFG nor its directory "
           "(" +
               FatalNote(files::kCannotLockCallerList) + ")",
           "let the user that runs tally write TALLY.CFG and read this directory"});
      break;
  }
  if (held) report.drive += "A run holds that lock now.\n";
}

}  // namespace tally::check
