// DOS text files in code page 437.
//
// Reading: a line ends at CR, and an LF right after the CR is skipped (an LF alone is part of
// the line); the byte 0x1A ends the file, and nothing at or after it is read; characters after
// the 80th of a line are skipped; reading past the end is no error and yields an empty line.
// Writing: lines end in CR LF. What is written is held until the file is committed or closed
// and then written at once, so that no other process ever sees a part of it, and a process that
// ends before leaves nothing half-written.
//
// The opens report 0 or the operating system's error number; every other operation checks
// itself and ends the run with a run-time I/O error when it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/run_locks.h"
#include "platform/file_system.h"

namespace tally::files {

constexpr std::size_t kLineLength = 80;

// Reads go to the system in blocks of this size. The text files are a few lines each; the
// callers log is read by blocks of its own.
constexpr std::size_t kTextBufferSize = 8 * 1024;

enum class TextMode { kClosed, kInput, kOutput };

// How an output file reaches its place.
enum class OutputKind {
  kAppend,       // added to the end of an existing file
  kNew,          // appears whole at its path when closed
  kReplacement,  // written beside its target and renamed over it when committed
  kInPlace,      // written over its target, whole, when committed: where no new file can be made
};

struct TextFile {
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  std::string name;  // the path as the program names it, for messages
  platform::FileHandle handle = platform::kNoHandle;
  TextMode mode = TextMode::kClosed;
  std::string buffer;        // input not yet read, or output not yet written
  std::size_t position = 0;  // next unread byte of `buffer` when reading
  std::size_t filled = 0;
  // Input: the bytes not yet read of the size the file had when opened (0 once a read finds it
  // shorter). A file is read up to there and no further, so that no read is spent to learn that
  // it has ended.
  std::uint64_t unread = 0;

  OutputKind output = OutputKind::kAppend;
  std::string target;            // where a new file or a replacement goes
  std::string temporary;         // the name of the file written beside the target, while it has one
  bool ownTemporary = false;     // the temporary's name (or lack of one) is the platform's
  std::size_t headerLength = 0;  // kNew: the header's bytes at the start of `buffer`
  std::uint64_t appendStart = 0;  // kAppend: where this run's text begins
  bool locked = false;            // kAppend: the file's lock is held
  platform::RunLock lock;         // kReplacement: the board's lock (LockBoard)

  // Why an open or create of the file failed: the call and the system's error number, for the
  // run-time error that reports it.
  std::string failedCall;
  int failure = 0;
};

// The failed call of an open that found the file but could not open it for output.
constexpr std::string_view kOpenFailed = "cannot open";

// Only a regular file is opened; anything else at the path fails like a missing file.
int OpenText(TextFile& file, std::string_view path);

// The same for a file that other runs replace under the lock of its directory. Where a rename
// over a file takes two steps (some drivers of FAT and exFAT drives remove the old file first),
// such a file is missing for a moment: a missing file is looked for once more when the run
// that holds the lock has let it go.
// `anchor` is the file whose lock stands for the board's (LockBoard).
int OpenReplacedText(TextFile& file, std::string_view path, std::string_view anchor);

// For the host's files: the exact name, else one that differs from it in letter case only.
int OpenTextAnyCase(TextFile& file, std::string_view path);
int OpenForReadingAnyCase(std::string_view path, platform::FileHandle& handle, std::uint64_t& size,
                          std::string& opened);

// Appends to an existing log, whole entries at a time: each close adds all that was written in
// one write, under the file's lock, and takes it back again when the write fails. Writing
// resumes after the file's last byte, or at the first end-of-file mark (0x1A) among its last
// 128 bytes, which cuts the mark and what follows away. On failure `failedCall` tells whether
// the open failed (kOpenFailed; the file stays closed) or the reading of its end.
int AppendText(TextFile& file, std::string_view path);

// A new file, beginning with the header line, that appears whole at `path` when closed. When
// another process creates the file first, the close appends what follows the header to it.
int CreateText(TextFile& file, std::string_view path, std::string_view header);

// Starts a file to take the place of `target` on commit, written under a temporary of the
// platform's own. Fails when the target's directory is missing, or a directory or a file that
// may not be written stands at `target`. Where the directory takes no new file but the target
// may be written, the target is written over in place on commit instead.
int CreateReplacement(TextFile& file, std::string_view target);

// The same under the temporary name `temporary`, holding the board's lock (LockBoard, with
// `anchor`) from before the temporary is made until the commit. What stands at that name is
// removed first (never written through); a directory there fails. kHeldByAnotherRun when another
// run holds the lock past the wait, kNoLockToBeHad when there is none.
int CreateReplacement(TextFile& file, std::string_view target, std::string_view temporary,
                      std::string_view anchor);

bool AtEnd(TextFile& file);
std::string ReadLine(TextFile& file);
void WriteText(TextFile& file, std::string_view text);
void EndLine(TextFile& file);
void CloseText(TextFile& file);

enum class Durability {
  // Renamed over its target: readers and a killed process see the old file or the new one.
  kAtomic,
  // Also written to the disk first and the rename made durable, so that a crash of the machine
  // cannot lose the new file once the commit has returned.
  kDurable,
};

enum class Placed {
  kInPlace,
  // An atomic replacement only; the target stays as it was, the temporary is gone.
  kTargetInUse,        // another program holds it open (platform::IsInUseByAnother)
  kDirectoryInTheWay,  // a directory stands at the target
};

// Puts a replacement in its target's place in one step, with the target's owner, group and
// permissions, and releases the lock. For a durable replacement every failure is a run-time
// error.
Placed CommitReplacement(TextFile& file, Durability durability);

// At the end of the process: removes the temporaries of replacements and new files that were
// not finished (what they hold is dropped, as is output not yet written to an appended file),
// and what dead runs left beside the files this run replaced.
void FinishFiles();

}  // namespace tally::files
