#include "check/board_mend.h"

#include <string>
#include <string_view>
#include <vector>

#include "check/board_check.h"
#include "check/check_report.h"
#include "files/board_files.h"
#include "files/process_end.h"
#include "files/replacement.h"
#include "files/run_locks.h"
#include "platform/file_system.h"
#include "util/cp437.h"
#include "util/line_ends.h"

namespace tally::check {

namespace {

// What mending one file did, and what it had to leave to the sysop.
struct Mending {
  std::vector<std::string> done;
  std::string left;
};

// The file's bytes with its line ends made CR LF, and its UTF-8 made code page 437 where every
// character has a place there (a text that is no valid UTF-8 is code page 437 already).
std::string MendedBytes(std::string_view bytes, Mending& mending) {
  std::string mended(bytes);
  if (util::HasLfLineEnds(util::CountLineEnds(mended))) {
    mended = util::WithCrLfEnds(mended);
    mending.done.push_back("its lines now end in CR LF");
  }
  std::string converted, missing;
  if (util::Utf8ToCp437(mended, converted, missing)) {
    if (converted != mended) mending.done.push_back("its UTF-8 letters are now code page 437");
    mended = converted;
  } else if (!missing.empty()) {
    mending.left = "it holds " + Visible(missing) +
                   ", which code page 437 has no place for, so its UTF-8 is left as it is: "
                   "replace each in an editor, then run " +
                   Command("--mend") + " again";
  }
  return mended;
}

// Replaces the file by its mended bytes, unless it changed since it was read. TALLY.CFG carries
// the runs' lock, so it is written over in place: replaced by another file, it would leave a
// run that waits on the old one's lock to go on beside a run that locked the new one.
void PutMended(const std::string& name, const std::string& bytes, const std::string& mended,
               Mending& mending) {
  files::Replacement file;
  const int error = name == files::kConfigName
                        ? files::CreateOverwrite(file, name)
                        : files::CreateReplacement(file, name, files::Permissions::kReadOnlyKept);
  if (error != 0 && platform::IsLinkInTheWay(error)) {
    // Writing through the link would change a file that is not the board's own.
    mending.left =
        "it is a link, which tally --mend never writes through: mend the file it "
        "leads to with " +
        Command("--mend") + " where that file is, or in an editor";
    mending.done.clear();
    return;
  }
  if (error != 0) {
    mending.left =
        "it cannot be replaced (" + platform::DescribeOsError(error) + "): " +
        (platform::ReadOnlyIsAnAttribute()
             ? "take away its read-only attribute (attrib -r " + name +
                   "), or let the account that runs tally write it and its directory"
             : std::string("let the account that runs tally write it and its directory"));
    mending.done.clear();
    return;
  }
  files::WriteText(file, mended);
  std::string now;
  if (ReadWhole(name, now) != 0 || now != bytes) {
    files::AbandonReplacement(file);
    mending.left =
        "it changed while it was being mended, so it is left as it is: run tally "
        "--mend again";
    mending.done.clear();
    return;
  }
  files::CommitReplacement(file, files::Durability::kDurable);
}

// Mends the file, and says what it did; `left` where something is left to the sysop.
std::string Mend(const std::string& name, bool& left) {
  std::string bytes;
  if (ReadWhole(name, bytes) != 0) {
    left = true;
    return name + ": cannot be read; " + Command("--check") + " tells why\n";
  }
  Mending mending;
  const std::string mended = MendedBytes(bytes, mending);
  if (mended != bytes) PutMended(name, bytes, mended, mending);
  std::string said = name + ": ";
  for (std::size_t i = 0; i < mending.done.size(); ++i) {
    said += (i == 0 ? "" : "; ") + mending.done[i];
  }
  if (mending.done.empty() && mending.left.empty()) said += "nothing to mend";
  if (!mending.left.empty()) said += (mending.done.empty() ? "" : "; ") + mending.left;
  left |= !mending.left.empty();
  return said + "\n";
}

}  // namespace

void MendBoard() {
  // Held throughout, so that no run reads a file half-mended or writes the list meanwhile. Where
  // the board has no lock at all, no run completes either, and the files are mended unlocked.
  platform::RunLock lock;
  const platform::Error locked = files::LockBoard(files::kListName, files::kLockAnchor, lock);
  if (locked.kind == platform::ErrorKind::kHeldByAnotherRun) {
    PrintReport("tally: another run has held the board for ten seconds; nothing was mended\n");
    files::EndProcess(1);
  }
  std::string said;
  bool left = false;
  for (const std::string_view name : {files::kConfigName, files::kListName}) {
    said += Mend(std::string(name), left);
  }
  platform::ReleaseLock(lock);

  const Report report = BoardReport();
  AppendProblems(said, "What is left, for you to mend:", report.stops);
  if (!report.warnings.empty()) {
    said += "\n" + Command("--check") + " tells of " + std::to_string(report.warnings.size()) +
            (report.warnings.size() == 1 ? " problem" : " problems") + " a run would live with.\n";
  }
  PrintReport(said + Verdict(report));
  files::EndProcess(report.stops.empty() && !left ? 0 : 1);
}

}  // namespace tally::check
