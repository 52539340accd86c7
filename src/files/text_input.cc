/*
 * Takes lines from an open file through a buffer that holds one block at a time. The opens hand a
 * handle and the file's size to Begin; ReadLine and AtEnd then take the bytes between position and
 * filled, and call Refill when the two meet. Reading stops once unread, counted down from that
 * size, is zero.
 */
#include "files/text_input.h"

#include <algorithm>

#include "files/run_locks.h"
#include "files/run_time_error.h"
#include "util/cp437.h"

namespace tally::files {

namespace {

void Begin(TextInput& file, std::string_view path, platform::FileHandle handle,
           std::uint64_t size) {
  file.name = path;
  file.handle = handle;
  file.open = true;
  file.buffer.clear();
  file.position = 0;
  file.filled = 0;
  file.unread = size;
}

// Overwrites the buffer, so it may be called only once position has reached filled. A file of
// 10000 bytes gives a block of 8192, then one of 1808, then false without another read. A short
// read is no error: filled and unread go by what came.
bool Refill(TextInput& file) {
  if (file.unread == 0) return false;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.unread, kTextBufferSize));
  file.buffer.resize(wanted);
  std::size_t got = 0;
  const int error = platform::ReadBytes(file.handle, file.buffer.data(), wanted, got);
  if (error != 0) FailOnOsError(error, "read failed", file.name);
  file.position = 0;
  file.filled = got;
  file.unread = got == 0 ? 0 : file.unread - got;  // shorter now than when it was opened
  return got != 0;
}

void RequireInput(const TextInput& file) {
  if (!file.open) FailRunTime(kFileNotOpenForInput, "file not open for input", file.name);
}

}  // namespace

TextInput::~TextInput() {
  if (handle != platform::kNoHandle) platform::CloseFileHandle(handle);
}

int OpenText(TextInput& file, std::string_view path) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;
  if (const int error = platform::OpenForReading(path, handle, size); error != 0) return error;
  Begin(file, path, handle, size);
  return 0;
}

int OpenReplacedText(TextInput& file, std::string_view path, std::string_view anchor) {
  const int error = OpenText(file, path);
  if (!platform::IsNoSuchFile(error)) return error;
  platform::RunLock lock;
  if (LockBoard(path, anchor, lock)) return error;
  const int again = OpenText(file, path);
  platform::ReleaseLock(lock);
  return again;
}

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

int OpenTextAnyCase(TextInput& file, std::string_view path) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;
  std::string opened;
  if (const int error = OpenForReadingAnyCase(path, handle, size, opened); error != 0) {
    return error;
  }
  Begin(file, opened, handle, size);
  return 0;
}

// May read a block to find out. A 0x1A is left unread, so asking again gives the same answer.
bool AtEnd(TextInput& file) {
  RequireInput(file);
  if (file.position == file.filled && !Refill(file)) return true;
  return file.buffer[file.position] == util::kEndOfFile;
}

std::string ReadLine(TextInput& file) {
  RequireInput(file);
  std::string line;
  for (;;) {
    if (file.position == file.filled && !Refill(file)) return line;
    const char* const first = file.buffer.data() + file.position;
    const char* const last = file.buffer.data() + file.filled;
    const char* stop = first;
    while (stop != last && *stop != util::kCarriageReturn && *stop != util::kEndOfFile) ++stop;
    // The line never grows past 80, so the subtraction cannot wrap. When a line of 100 characters
    // is split 50 and 50 between blocks, the first pass adds 50, the second 30, and position still
    // moves over the other 20.
    line.append(first, std::min<std::size_t>(static_cast<std::size_t>(stop - first),
                                             kLineLength - line.size()));
    file.position += static_cast<std::size_t>(stop - first);
    // The block ended inside the line: the next pass refills, or returns what was gathered if the
    // file ends without a CR.
    if (stop == last) continue;
    if (*stop == util::kEndOfFile) return line;  // the mark stays: the file ends there
    ++file.position;                             // the CR
    // The CR may be the last byte of its block, so the next block is fetched to look for the LF;
    // otherwise that LF would begin the next line.
    if ((file.position < file.filled || Refill(file)) &&
        file.buffer[file.position] == util::kLineFeed) {
      ++file.position;
    }
    return line;
  }
}

void CloseText(TextInput& file) {
  if (!file.open) FailRunTime(kFileNotOpen, "file not open", file.name);
  // Taken out of the file first, so that the destructor does not close it a second time.
  const platform::FileHandle handle = file.handle;
  file.handle = platform::kNoHandle;
  file.open = false;
  file.buffer.clear();
  const int error = platform::CloseFileHandle(handle);
  if (error != 0) FailOnOsError(error, "close failed", file.name);
}

}  // namespace tally::files
