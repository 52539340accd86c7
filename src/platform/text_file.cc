/*
 * Buffers text input and output over raw file handles, turning each failed read, write or close on
 * an open file into the end of the run. An open call gets its handle first and only then hands it
 * to Begin, which resets the buffer state and enters the file in a shared table of open files.
 * Reads go through Refill and writes collect until Flush; both use the same buffer, so the mode
 * decides which calls are allowed. A replacement additionally carries a directory lock and a
 * target from CreateReplacement to CommitReplacement. At process end, FlushOpenTextFiles walks the
 * table to write out or discard what is still open.
 */
#include "platform/text_file.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/run_time_error.h"
#include "util/cp437.h"

namespace tally::platform {

namespace {

constexpr std::size_t kEndMarkWindow = 128;

// The files open now, so that the end of the process can flush them.
std::array<TextFile*, 16> openFiles{};

void Register(TextFile& file) {
  for (TextFile*& slot : openFiles) {
    if (slot == nullptr) {
      slot = &file;
      return;
    }
  }
}

void Unregister(TextFile& file) {
  for (TextFile*& slot : openFiles) {
    if (slot == &file) slot = nullptr;
  }
}

void Begin(TextFile& file, std::string_view path, FileHandle handle, TextMode mode) {
  file.name = path;
  file.handle = handle;
  file.mode = mode;
  file.buffer.clear();
  file.position = 0;
  file.filled = 0;
  file.physicalEnd = false;
  Register(file);
}

void Flush(TextFile& file) {
  if (file.buffer.empty()) return;
  std::string pending;
  // The buffer is emptied before the write, so a failure that ends the run leaves nothing here for
  // FlushOpenTextFiles to write a second time.
  pending.swap(file.buffer);
  const int error = WriteBytes(file.handle, pending.data(), pending.size());
  if (error != 0) FailOnOsError(error, "write failed", file.name);
}

// Overwrites the buffer, so callers come here only when position equals filled. The buffer keeps
// its full size after a short read; filled alone tells how many bytes are valid. A read of zero
// bytes sets physicalEnd, and later calls then return false without reading.
bool Refill(TextFile& file) {
  if (file.physicalEnd) return false;
  file.buffer.resize(kTextBufferSize);
  std::size_t got = 0;
  const int error = ReadBytes(file.handle, file.buffer.data(), kTextBufferSize, got);
  if (error != 0) FailOnOsError(error, "read failed", file.name);
  file.position = 0;
  file.filled = got;
  file.physicalEnd = got == 0;
  return got != 0;
}

void RequireInput(const TextFile& file) {
  if (file.mode != TextMode::kInput) {
    FailRunTime(kFileNotOpenForInput, "file not open for input", file.name);
  }
}

void RequireOutput(const TextFile& file) {
  if (file.mode != TextMode::kOutput) {
    FailRunTime(kFileNotOpenForOutput, "file not open for output", file.name);
  }
}

// Closes the handle and forgets the file; the caller has flushed it.
void CloseHandleOf(TextFile& file) {
  // The file is marked closed and leaves the table before the close is tried, so a failing close
  // cannot lead the exit flush or the destructor back to this handle.
  const FileHandle handle = file.handle;
  file.handle = kNoHandle;
  file.mode = TextMode::kClosed;
  Unregister(file);
  if (file.lock != kNoHandle) {
    UnlockDirectory(file.lock);
    file.lock = kNoHandle;
  }
  const int error = CloseFileHandle(handle);
  if (error != 0) FailOnOsError(error, "close failed", file.name);
}

// The file's size, and where an end-of-file mark among its last bytes cuts it (else its size).
int CutPoint(FileHandle handle, std::uint64_t& size, std::uint64_t& cut) {
  if (const int error = FileSize(handle, size); error != 0) return error;
  // With a size of 1000, start is 872 and a mark at index 100 of the tail gives a cut of 972. A
  // file of 50 bytes is read from 0. Either way size - start fits the array.
  const std::uint64_t start = size > kEndMarkWindow ? size - kEndMarkWindow : 0;
  std::array<char, kEndMarkWindow> tail{};
  std::size_t got = 0;
  if (const int error = ReadBytesAt(handle, start, tail.data(), size - start, got); error != 0) {
    return error;
  }
  const auto mark = std::find(tail.begin(), tail.begin() + got, util::kEndOfFile);
  cut = start + static_cast<std::uint64_t>(mark - tail.begin());
  // Without a mark, the sum above is only where the read stopped; using the size keeps a short
  // read from cutting data away.
  if (mark == tail.begin() + got) cut = size;
  return 0;
}

}  // namespace

// Buffered output is not written here, and errors are ignored; CloseText or CommitReplacement has
// to come first to keep the text.
TextFile::~TextFile() {
  Unregister(*this);
  if (lock != kNoHandle) UnlockDirectory(lock);
  if (handle != kNoHandle) CloseFileHandle(handle);
}

int OpenText(TextFile& file, std::string_view path) {
  FileHandle handle = kNoHandle;
  if (const int error = OpenForReading(path, handle); error != 0) return error;
  Begin(file, path, handle, TextMode::kInput);
  return 0;
}

int CreateText(TextFile& file, std::string_view path) {
  FileHandle handle = kNoHandle;
  if (const int error = CreateForWriting(path, handle); error != 0) return error;
  Begin(file, path, handle, TextMode::kOutput);
  return 0;
}

int AppendText(TextFile& file, std::string_view path) {
  FileHandle handle = kNoHandle;
  if (const int error = OpenForAppending(path, handle); error != 0) return error;
  std::uint64_t size = 0;
  std::uint64_t cut = 0;
  int error = CutPoint(handle, size, cut);
  if (error == 0 && cut < size) error = TruncateFile(handle, cut);
  // Begin has not run yet, so the handle still belongs to this function and is closed here.
  if (error != 0) {
    CloseFileHandle(handle);
    return error;
  }
  Begin(file, path, handle, TextMode::kOutput);
  return 0;
}

int CreateReplacement(TextFile& file, std::string_view target, std::string_view temporary) {
  FileHandle lock = kNoHandle;
  if (const int error = LockDirectoryOf(target, lock); error != 0) return error;
  FileHandle handle = kNoHandle;
  int error = RefuseDirectory(target);
  if (error == 0) error = CreateForWriting(temporary, handle);
  if (error != 0) {
    UnlockDirectory(lock);
    return error;
  }
  Begin(file, temporary, handle, TextMode::kOutput);
  // A target that is not empty is what tells FlushOpenTextFiles to remove the file instead of
  // completing it.
  file.target = target;
  file.lock = lock;
  return 0;
}

bool AtEnd(TextFile& file) {
  RequireInput(file);
  if (file.position == file.filled && !Refill(file)) return true;
  return file.buffer[file.position] == util::kEndOfFile;
}

std::string ReadLine(TextFile& file) {
  RequireInput(file);
  std::string line;
  for (;;) {
    if (file.position == file.filled && !Refill(file)) return line;
    const char c = file.buffer[file.position];
    if (c == util::kEndOfFile) return line;  // the mark stays: the file ends there
    ++file.position;
    if (c == util::kCarriageReturn) {
      // The CR may be the last byte of a block: with 8192 bytes filled and the CR at 8191,
      // position reaches 8192 and the next block must be loaded to look for the LF. If there is
      // none, the line still ends at the CR.
      if ((file.position < file.filled || Refill(file)) &&
          file.buffer[file.position] == util::kLineFeed) {
        ++file.position;
      }
      return line;
    }
    if (line.size() < kLineLength) line += c;
  }
}

void WriteText(TextFile& file, std::string_view text) {
  RequireOutput(file);
  file.buffer += text;
  // A text is never split to fit: 8190 bytes held plus 10 more go out as one write of 8200.
  if (file.buffer.size() >= kTextBufferSize) Flush(file);
}

void EndLine(TextFile& file) { WriteText(file, "\r\n"); }

// Closing a replacement this way releases its lock but does not rename it; only CommitReplacement
// does.
void CloseText(TextFile& file) {
  if (file.mode == TextMode::kClosed) FailRunTime(kFileNotOpen, "file not open", file.name);
  if (file.mode == TextMode::kOutput) Flush(file);
  CloseHandleOf(file);
}

void CommitReplacement(TextFile& file, Durability durability) {
  RequireOutput(file);
  Flush(file);
  const bool durable = durability == Durability::kDurable;
  // The contents are synced before the rename, so that the target's name does not come to stand
  // for data that has not reached the disk.
  if (const int error = durable ? SyncFile(file.handle) : 0; error != 0) {
    FailOnOsError(error, "sync failed", file.name);
  }
  const FileHandle lock = file.lock;
  file.lock = kNoHandle;  // held until the rename is durable
  CloseHandleOf(file);
  if (const int error = RenameFile(file.name, file.target); error != 0) {
    FailOnOsError(error, "rename failed", file.target);
  }
  if (const int error = durable ? SyncDirectoryOf(file.target) : 0; error != 0) {
    FailOnOsError(error, "sync failed", file.target);
  }
  UnlockDirectory(lock);
}

void FlushOpenTextFiles() {
  // The process is ending; a failure here has nowhere left to go.
  for (TextFile* file : openFiles) {
    if (file == nullptr || file->mode != TextMode::kOutput) continue;
    if (!file->target.empty()) {
      // An unfinished replacement must never take its target's place; the lock is still held.
      RemoveFile(file->name);
    } else if (!file->buffer.empty()) {
      // Written directly, not through Flush, whose error path would try to end the process again.
      WriteBytes(file->handle, file->buffer.data(), file->buffer.size());
    }
    file->buffer.clear();
  }
}

}  // namespace tally::platform
