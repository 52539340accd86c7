#include "files/log_file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "files/run_locks.h"
#include "files/run_time_error.h"
#include "util/cp437.h"

namespace tally::files {

namespace {

constexpr std::size_t kEndMarkWindow = 128;

// A new log is linked into place from its temporary, whose name goes a moment later (where the
// drive has no unnamed files, as a network one): a log that has a second name for longer than
// this has one of its own, which would gain each entry too.
constexpr auto kSecondNamePatience = std::chrono::seconds(2);
constexpr auto kSecondNamePause = std::chrono::milliseconds(5);

// The file's size, and where an end-of-file mark among its last bytes cuts it (else its size).
int CutPoint(platform::FileHandle handle, std::uint64_t& size, std::uint64_t& cut) {
  if (const int error = platform::FileSize(handle, size); error != 0) return error;
  const std::uint64_t start = size > kEndMarkWindow ? size - kEndMarkWindow : 0;
  std::array<char, kEndMarkWindow> tail{};
  std::size_t got = 0;
  if (const int error = platform::ReadBytesAt(handle, start, tail.data(), size - start, got);
      error != 0) {
    return error;
  }
  const auto mark = std::find(tail.begin(), tail.begin() + got, util::kEndOfFile);
  cut = start + static_cast<std::uint64_t>(mark - tail.begin());
  if (mark == tail.begin() + got) cut = size;
  return 0;
}

// Opens the log at the path for appending, locked where the lock can be had, with an end mark
// near its end cut away. `call` names the call that failed.
int OpenLog(platform::FileHandle& handle, std::string_view path, std::uint64_t& start, bool& locked,
            std::string_view& call) {
  call = kOpenFailed;
  const auto began = std::chrono::steady_clock::now();
  int opened = platform::OpenForAppending(path, handle);
  while (opened != 0 && platform::IsSecondName(opened) &&
         std::chrono::steady_clock::now() - began < kSecondNamePatience) {
    std::this_thread::sleep_for(kSecondNamePause);
    opened = platform::OpenForAppending(path, handle);
  }
  if (opened != 0) return opened;
  locked = LockLog(handle);
  std::uint64_t size = 0;
  call = "read failed";
  int error = CutPoint(handle, size, start);
  // Unlocked, another run may be adding its entry: the end mark stays rather than risk it.
  if (!locked) start = size;
  if (error == 0 && start < size) {
    call = "truncate failed";
    error = platform::TruncateFile(handle, start);
  }
  if (error != 0) platform::CloseFileHandle(handle);
  return error;
}

// Writes the bytes to the end of the log in one go; a write that fails is taken back, so the
// log never keeps half an entry. Under the lock only: otherwise another run's entry may follow.
void AppendWhole(platform::FileHandle handle, std::string_view bytes, std::string_view name,
                 std::uint64_t start, bool locked) {
  const int error = platform::WriteBytes(handle, bytes.data(), bytes.size());
  if (error == 0) return;
  if (locked) platform::TruncateFile(handle, start);
  FailOnOsError(error, "write failed", name);
}

// Another process created the log while this one wrote its own: this run's entries go to the
// end of that one, without the header.
void AppendToLogCreatedMeanwhile(LogFile& file) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t start = 0;
  bool locked = false;
  std::string_view call;
  if (const int error = OpenLog(handle, file.target, start, locked, call); error != 0) {
    FailOnOsError(error, call, file.target);
  }
  AppendWhole(handle, std::string_view(file.text.buffer).substr(file.headerLength), file.target,
              start, locked);
  if (const int error = platform::CloseFileHandle(handle); error != 0) {
    FailOnOsError(error, "close failed", file.target);
  }
}

void PutNewLogInPlace(LogFile& file) {
  output::WriteHeld(file.text);
  platform::Error error =
      platform::PutInPlace(file.text.handle, file.text.temporary, file.target, false);
  if (error.kind == platform::ErrorKind::kNoLinks) {
    error = platform::CreateWhole(file.target, file.text.buffer);
  }
  if (error.kind == platform::ErrorKind::kAlreadyExists) {
    AppendToLogCreatedMeanwhile(file);
  } else if (error) {
    FailOnOsError(error.code, "cannot create", file.target);
  }
}

}  // namespace

int AppendText(LogFile& file, std::string_view path) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t start = 0;
  bool locked = false;
  std::string_view call;
  if (const int error = OpenLog(handle, path, start, locked, call); error != 0) {
    output::Failed(file.text, path, call, error);
    return error;
  }
  output::Begin(file.text, path, handle);
  file.created = false;
  file.appendStart = start;
  file.locked = locked;
  return 0;
}

int CreateText(LogFile& file, std::string_view path, std::string_view header) {
  platform::FileHandle handle = platform::kNoHandle;
  std::string temporary;
  if (const int error = platform::CreateTemporary(path, handle, temporary); error != 0) {
    output::Failed(file.text, path, "cannot create", error);
    return error;
  }
  output::Begin(file.text, path, handle);
  file.text.temporary = temporary;
  file.created = true;
  file.target = path;
  WriteText(file, header);
  EndLine(file);
  file.headerLength = file.text.buffer.size();
  return 0;
}

void CloseText(LogFile& file) {
  if (!file.text.open) FailRunTime(kFileNotOpen, "file not open", file.text.name);
  if (file.created) {
    PutNewLogInPlace(file);
  } else {
    AppendWhole(file.text.handle, file.text.buffer, file.text.name, file.appendStart, file.locked);
  }
  output::Close(file.text);
}

}  // namespace tally::files
