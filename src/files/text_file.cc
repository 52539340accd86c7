/*
 * Reads text files line by line, and holds output in memory until it is closed or committed. Begin
 * enters an opened file in `openFiles`, CloseHandleOf and the destructor take it out, and
 * FinishFiles tidies what is still there when the process ends. The OutputKind set at opening
 * decides how CloseText or CommitReplacement brings the text to the disk. Opening errors are
 * returned to the caller; failed reads, writes and closes on an open file end the process through
 * FailOnOsError.
 */
#include "files/text_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "files/run_time_error.h"
#include "util/cp437.h"

namespace tally::files {

namespace {

constexpr std::size_t kEndMarkWindow = 128;

// The files open now, so that the end of the process can tidy them up.
std::array<TextFile*, 16> openFiles{};

// The targets replaced under temporaries of the platform's own, whose directories the end of
// the process looks through once for what dead runs left.
std::vector<std::string> replacedTargets;

// Keeps the file's address, so the object must stay where it is until Unregister frees the slot.
void Register(TextFile& file) {
  for (TextFile*& slot : openFiles) {
    if (slot == nullptr) {
      slot = &file;
      return;
    }
  }
}

// Looks through every slot instead of stopping at the first match, so no pointer to the file is
// left behind.
void Unregister(TextFile& file) {
  for (TextFile*& slot : openFiles) {
    if (slot == &file) slot = nullptr;
  }
}

// Wipes what an earlier use of the object left, so a closed one can be opened again. Callers set
// the target, temporary, lock and sizes after this call, which would clear them. The object must
// not hold an open handle, as that would be overwritten unclosed.
void Begin(TextFile& file, std::string_view path, platform::FileHandle handle, TextMode mode,
           OutputKind output = OutputKind::kAppend) {
  file.name = path;
  file.handle = handle;
  file.mode = mode;
  file.buffer.clear();
  file.position = 0;
  file.filled = 0;
  file.output = output;
  file.target.clear();
  file.temporary.clear();
  file.ownTemporary = false;
  file.headerLength = 0;
  file.appendStart = 0;
  file.locked = false;
  file.lock = platform::RunLock{};
  file.unread = 0;
  file.failedCall.clear();
  file.failure = 0;
  Register(file);
}

// Loads the next part of the file and returns false when there is none. `unread` starts as the
// size at opening, so bytes that another process appends later are not read.
bool Refill(TextFile& file) {
  if (file.unread == 0) return false;
  // The smaller value is chosen in 64 bits and only then narrowed, so a very large file cannot
  // wrap the count.
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.unread, kTextBufferSize));
  file.buffer.resize(wanted);
  std::size_t got = 0;
  const int error = platform::ReadBytes(file.handle, file.buffer.data(), wanted, got);
  if (error != 0) FailOnOsError(error, "read failed", file.name);
  file.position = 0;
  // After a short read only the first `got` bytes of the buffer are text; `filled`, not the
  // buffer's size, is the limit for readers.
  file.filled = got;
  file.unread = got == 0 ? 0 : file.unread - got;  // shorter now than when it was opened
  return got != 0;
}

void RequireInput(const TextFile& file) {
  if (file.mode != TextMode::kInput) {
    FailRunTime(kFileNotOpenForInput, "file not open for input", file.name);
  }
}

// Failed keeps the cause of an unsuccessful opening, so when a caller goes on and writes all the
// same, the error line still says why the file is not open.
void RequireOutput(const TextFile& file) {
  if (file.mode == TextMode::kOutput) return;
  std::string what = "file not open for output";
  if (file.failure != 0) what += " (" + platform::DescribeOsError(file.failure) + ")";
  FailRunTime(kFileNotOpenForOutput, what, file.name);
}

void Failed(TextFile& file, std::string_view path, std::string_view call, int error) {
  file.name = path;
  file.failedCall = call;
  file.failure = error;
}

// Closes the handle and forgets the file.
void CloseHandleOf(TextFile& file) {
  // The object is marked closed and unregistered before the handle is closed: a failing close ends
  // the process, and FinishFiles must not come upon this file again.
  const platform::FileHandle handle = file.handle;
  file.handle = platform::kNoHandle;
  file.mode = TextMode::kClosed;
  file.buffer.clear();
  Unregister(file);
  platform::ReleaseLock(file.lock);
  const int error = platform::CloseFileHandle(handle);
  if (error != 0) FailOnOsError(error, "close failed", file.name);
}

// The file's size, and where an end-of-file mark among its last bytes cuts it (else its size).
int CutPoint(platform::FileHandle handle, std::uint64_t& size, std::uint64_t& cut) {
  if (const int error = platform::FileSize(handle, size); error != 0) return error;
  // A file of 1000 bytes is searched from 872, so a mark at index 100 of the tail cuts at 972. A
  // file of 50 bytes is searched from 0.
  const std::uint64_t start = size > kEndMarkWindow ? size - kEndMarkWindow : 0;
  std::array<char, kEndMarkWindow> tail{};
  std::size_t got = 0;
  if (const int error = platform::ReadBytesAt(handle, start, tail.data(), size - start, got);
      error != 0) {
    return error;
  }
  const auto mark = std::find(tail.begin(), tail.begin() + got, util::kEndOfFile);
  cut = start + static_cast<std::uint64_t>(mark - tail.begin());
  // With no mark found, the search ends at the bytes actually read, which may be fewer than asked
  // for; taking the size keeps a short read from cutting the log.
  if (mark == tail.begin() + got) cut = size;
  return 0;
}

// Opens the log at the path for appending, locked where the lock can be had, with an end mark
// near its end cut away. `call` names the call that failed.
int OpenLog(platform::FileHandle& handle, std::string_view path, std::uint64_t& start, bool& locked,
            std::string_view& call) {
  call = kOpenFailed;
  if (const int error = platform::OpenForAppending(path, handle); error != 0) return error;
  // Locked before the end is measured, because another run may be appending now and would move it.
  // Without the lock the opening still goes on, with `locked` false.
  locked = LockLog(handle);
  std::uint64_t size = 0;
  call = "read failed";
  int error = CutPoint(handle, size, start);
  if (error == 0 && start < size) {
    call = "truncate failed";
    error = platform::TruncateFile(handle, start);
  }
  // Closing the handle gives up the lock as well.
  if (error != 0) platform::CloseFileHandle(handle);
  return error;
}

// Writes the bytes to the end of the log in one go; a write that fails is taken back, so the
// log never keeps half an entry. Under the lock only: otherwise another run's entry may follow.
void AppendWhole(platform::FileHandle handle, std::string_view bytes, const TextFile& file,
                 std::uint64_t start, bool locked) {
  const int error = platform::WriteBytes(handle, bytes.data(), bytes.size());
  if (error == 0) return;
  // `start` is the log's length after the mark was cut, so this removes just the bytes of the
  // failed write.
  if (locked) platform::TruncateFile(handle, start);
  FailOnOsError(error, "write failed", file.name);
}

// Leaves the buffer filled, as CloseText may need the same text again for CreateWhole or for a log
// created meanwhile.
void WriteAll(TextFile& file) {
  const int error = platform::WriteBytes(file.handle, file.buffer.data(), file.buffer.size());
  if (error != 0) FailOnOsError(error, "write failed", file.name);
}

// Another process created the log while this one wrote its own: this run's entries go to the
// end of that one, without the header.
void AppendToLogCreatedMeanwhile(TextFile& file) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t start = 0;
  bool locked = false;
  std::string_view call;
  if (const int error = OpenLog(handle, file.target, start, locked, call); error != 0) {
    FailOnOsError(error, call, file.target);
  }
  // `headerLength` counts the header's line end too, so the bytes appended begin with this run's
  // first entry.
  AppendWhole(handle, std::string_view(file.buffer).substr(file.headerLength), file, start, locked);
  if (const int error = platform::CloseFileHandle(handle); error != 0) {
    FailOnOsError(error, "close failed", file.target);
  }
}

// A file written under a temporary of the platform's own, to be put at `target`.
int BeginUnderOwnTemporary(TextFile& file, std::string_view target, OutputKind output) {
  platform::FileHandle handle = platform::kNoHandle;
  std::string temporary;
  if (const int error = platform::CreateTemporary(target, handle, temporary); error != 0) {
    Failed(file, target, "cannot create", error);
    return error;
  }
  // The handle is the temporary's, but error lines show the target's name.
  Begin(file, target, handle, TextMode::kOutput, output);
  file.target = target;
  file.temporary = temporary;
  file.ownTemporary = true;
  return 0;
}

}  // namespace

// Drops a file that was not closed: text still in the buffer is not written, and a failing close
// is not reported.
TextFile::~TextFile() {
  Unregister(*this);
  platform::ReleaseLock(lock);
  if (handle != platform::kNoHandle) platform::CloseFileHandle(handle);
}

int OpenText(TextFile& file, std::string_view path) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;
  if (const int error = platform::OpenForReading(path, handle, size); error != 0) return error;
  Begin(file, path, handle, TextMode::kInput);
  file.unread = size;
  return 0;
}

// A missing file may be one that another run is replacing at this moment, so the path is tried
// once more under the lock that the replacing run holds until its rename is done. If the lock
// cannot be had, the first error stands.
int OpenReplacedText(TextFile& file, std::string_view path, std::string_view anchor) {
  const int error = OpenText(file, path);
  // Success returns here too, since 0 is not a missing-file error.
  if (!platform::IsNoSuchFile(error)) return error;
  platform::RunLock lock;
  if (LockBoard(path, anchor, lock) != 0) return error;
  const int again = OpenText(file, path);
  platform::ReleaseLock(lock);
  return again;
}

// The exact name goes first, and only when it is missing is one sought that differs in case:
// "names.lst" may find "NAMES.LST". `opened` receives the name last tried.
int OpenForReadingAnyCase(std::string_view path, platform::FileHandle& handle, std::uint64_t& size,
                          std::string& opened) {
  opened = path;
  const int error = platform::OpenForReading(path, handle, size);
  if (!platform::IsNoSuchFile(error)) return error;
  const std::string other = platform::FindIgnoringCase(path);
  if (other.empty()) return error;
  opened = other;
  return platform::OpenForReading(other, handle, size);
}

int OpenTextAnyCase(TextFile& file, std::string_view path) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;
  std::string opened;
  if (const int error = OpenForReadingAnyCase(path, handle, size, opened); error != 0) {
    return error;
  }
  // Begun under the name found, so that later error lines show the file as it is called on the
  // drive.
  Begin(file, opened, handle, TextMode::kInput);
  file.unread = size;
  return 0;
}

int AppendText(TextFile& file, std::string_view path) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t start = 0;
  bool locked = false;
  std::string_view call;
  if (const int error = OpenLog(handle, path, start, locked, call); error != 0) {
    Failed(file, path, call, error);
    return error;
  }
  Begin(file, path, handle, TextMode::kOutput, OutputKind::kAppend);
  file.appendStart = start;
  file.locked = locked;
  return 0;
}

int CreateText(TextFile& file, std::string_view path, std::string_view header) {
  if (const int error = BeginUnderOwnTemporary(file, path, OutputKind::kNew); error != 0) {
    return error;
  }
  WriteText(file, header);
  EndLine(file);
  // Taken after EndLine, so the CR and LF count: a header of 10 characters gives 12.
  file.headerLength = file.buffer.size();
  return 0;
}

int CreateReplacement(TextFile& file, std::string_view target) {
  // Asked before the temporary is made, so a refused target leaves nothing to clean up.
  if (const int error = platform::CheckReplaceable(target); error != 0) return error;
  const int error = BeginUnderOwnTemporary(file, target, OutputKind::kReplacement);
  // Only a directory that takes no new file leads on to the fallback. If the target cannot be
  // opened for rewriting either, this first error is returned.
  if (error == 0 || !platform::IsNoNewFileAllowed(error)) return error;
  // A directory that takes no new file: the file itself is written over, whole, on commit.
  platform::FileHandle handle = platform::kNoHandle;
  if (platform::OpenForRewriting(target, handle) != 0) return error;
  // Also clears the failure that BeginUnderOwnTemporary noted, as the file is open after all.
  Begin(file, target, handle, TextMode::kOutput, OutputKind::kInPlace);
  file.target = target;
  return 0;
}

int CreateReplacement(TextFile& file, std::string_view target, std::string_view temporary,
                      std::string_view anchor) {
  platform::RunLock lock;
  // The caller's temporary name may be shared by several runs, so the lock must be held before
  // whatever stands there is removed.
  if (const int error = LockBoard(target, anchor, lock); error != 0) return error;
  platform::FileHandle handle = platform::kNoHandle;
  int error = platform::RemoveIfPresent(temporary);
  if (error == 0) error = platform::CreateExclusive(temporary, handle);
  if (error != 0) {
    platform::ReleaseLock(lock);
    return error;
  }
  Begin(file, temporary, handle, TextMode::kOutput, OutputKind::kReplacement);
  file.target = target;
  file.temporary = temporary;
  // From here the file owns the lock, and CloseHandleOf or the destructor releases it.
  file.lock = lock;
  return 0;
}

// An end mark ends the text wherever it stands, even with bytes after it. The position does not
// move, so asking again gives the same answer.
bool AtEnd(TextFile& file) {
  RequireInput(file);
  if (file.position == file.filled && !Refill(file)) return true;
  return file.buffer[file.position] == util::kEndOfFile;
}

// A line ends at a CR, a CR LF pair, an end mark or the file's end; a lone LF stays in the line as
// text. At the end the result is empty, just like an empty line, so callers need AtEnd to tell
// them apart.
std::string ReadLine(TextFile& file) {
  RequireInput(file);
  std::string line;
  for (;;) {
    if (file.position == file.filled && !Refill(file)) return line;
    const char* const first = file.buffer.data() + file.position;
    const char* const last = file.buffer.data() + file.filled;
    const char* stop = first;
    while (stop != last && *stop != util::kCarriageReturn && *stop != util::kEndOfFile) ++stop;
    // Once the line has kLineLength characters this appends none, but the position still moves
    // past the rest, so the next call begins at the next line and not in the middle of this one.
    line.append(first, std::min<std::size_t>(static_cast<std::size_t>(stop - first),
                                             kLineLength - line.size()));
    file.position += static_cast<std::size_t>(stop - first);
    // The buffer ran out within the line; the next turn refills it and carries on with the same
    // line.
    if (stop == last) continue;
    if (*stop == util::kEndOfFile) return line;  // the mark stays: the file ends there
    ++file.position;                             // the CR
    // The CR may be the buffer's last byte, so a refill may be needed to see whether an LF
    // follows. Left unread, that LF would open the next line.
    if ((file.position < file.filled || Refill(file)) &&
        file.buffer[file.position] == util::kLineFeed) {
      ++file.position;
    }
    return line;
  }
}

// Only adds to the buffer, so the whole output stays in memory and a log's entries go out in a
// single write.
void WriteText(TextFile& file, std::string_view text) {
  RequireOutput(file);
  file.buffer += text;
}

void EndLine(TextFile& file) { WriteText(file, "\r\n"); }

void CloseText(TextFile& file) {
  if (file.mode == TextMode::kClosed) FailRunTime(kFileNotOpen, "file not open", file.name);
  if (file.mode == TextMode::kOutput && file.output == OutputKind::kAppend) {
    AppendWhole(file.handle, file.buffer, file, file.appendStart, file.locked);
  } else if (file.mode == TextMode::kOutput && file.output == OutputKind::kNew) {
    WriteAll(file);
    // With `false` an existing file is not replaced: a log that another run made meanwhile shows
    // up as kAlreadyExists.
    int error = platform::PutInPlace(file.handle, file.temporary, file.target, false);
    // The buffer still holds the complete text, header included, so the log can be created from it
    // directly.
    if (error == platform::kNoLinks) error = platform::CreateWhole(file.target, file.buffer);
    // Checked after both calls, since either may find that the log now exists.
    if (error == platform::kAlreadyExists) {
      AppendToLogCreatedMeanwhile(file);
    } else if (error != 0) {
      FailOnOsError(error, "cannot create", file.target);
    }
  }
  CloseHandleOf(file);
}

Placed CommitReplacement(TextFile& file, Durability durability) {
  RequireOutput(file);
  const bool durable = durability == Durability::kDurable;
  // Nothing is renamed in this case, so it has no temporary to clear and no directory to sync.
  if (file.output == OutputKind::kInPlace) {
    if (const int error =
            platform::RewriteWhole(file.handle, file.buffer.data(), file.buffer.size());
        error != 0) {
      FailOnOsError(error, "write failed", file.name);
    }
    if (const int error = durable ? platform::SyncFile(file.handle) : 0; error != 0) {
      FailOnOsError(error, "sync failed", file.name);
    }
    CloseHandleOf(file);
    return Placed::kInPlace;
  }
  WriteAll(file);
  if (const int error = durable ? platform::SyncFile(file.handle) : 0; error != 0) {
    FailOnOsError(error, "sync failed", file.name);
  }
  // Done before the rename, so that the new file does not stand at the target with other
  // attributes, even briefly.
  platform::TakeOverAttributes(file.handle, file.target);
  const int renamed = file.ownTemporary
                          ? platform::PutInPlace(file.handle, file.temporary, file.target, true)
                          : platform::RenameFile(file.temporary, file.target);
  // For a durable commit these two errors are as fatal as the rest; otherwise the caller learns of
  // them through Placed and may go on.
  if (renamed != 0 && !durable &&
      (platform::IsInUseByAnother(renamed) || platform::IsDirectoryInTheWay(renamed))) {
    CloseHandleOf(file);  // the temporary has no name left
    return platform::IsInUseByAnother(renamed) ? Placed::kTargetInUse : Placed::kDirectoryInTheWay;
  }
  if (renamed != 0) FailOnOsError(renamed, "rename failed", file.target);
  // The temporary has become the target. Should the directory sync fail, FinishFiles then has no
  // name to remove.
  file.temporary.clear();
  if (const int error =
          durable ? platform::SyncDirectory(file.lock.whole, file.target, file.handle) : 0;
      error != 0) {
    FailOnOsError(error, "sync failed", file.target);
  }
  // Only the platform's own temporaries can leave strays under unknown names, so only their
  // targets are noted for FinishFiles.
  if (file.ownTemporary) replacedTargets.push_back(file.target);
  CloseHandleOf(file);  // releases the lock: the rename is durable by now
  return Placed::kInPlace;
}

void FinishFiles() {
  // The process is ending; a failure here has nowhere left to go.
  for (TextFile* file : openFiles) {
    // Files open for input have nothing on the drive to tidy up.
    if (file == nullptr || file->mode != TextMode::kOutput) continue;
    // An unfinished file must never take its target's place; the lock is still held.
    if (!file->temporary.empty()) platform::RemoveIfPresent(file->temporary);
    file->temporary.clear();
    file->buffer.clear();
  }
  // Cleared afterwards, so a second call would not search the same directories again.
  platform::RemoveStaleTemporaries(replacedTargets);
  replacedTargets.clear();
}

}  // namespace tally::files
