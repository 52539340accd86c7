// Raw file operations of the operating system. Paths are the program's own: "\" separates
// directories as "/" does. Each operation returns 0 or the operating system's error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tally::platform {

using FileHandle = std::intptr_t;
constexpr FileHandle kNoHandle = -1;

// The error number of an open whose file does not exist, as on DOS.
constexpr int kNoSuchFile = 2;

// A directory is never opened as a file: those opens fail.
int OpenForReading(std::string_view path, FileHandle& handle);
int CreateForWriting(std::string_view path, FileHandle& handle);  // creates or empties
int OpenForAppending(std::string_view path, FileHandle& handle);  // readable; writes go to the end

// Reads up to `size` bytes; `got` is 0 at the end of the file.
int ReadBytes(FileHandle handle, char* buffer, std::size_t size, std::size_t& got);
int ReadBytesAt(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                std::size_t& got);

// Writes all the bytes or fails.
int WriteBytes(FileHandle handle, const char* bytes, std::size_t size);

// The process's standard output, for the answers to --help and --version.
FileHandle StandardOutput();

int FileSize(FileHandle handle, std::uint64_t& size);
int TruncateFile(FileHandle handle, std::uint64_t size);
int SyncFile(FileHandle handle);  // to the disk
int CloseFileHandle(FileHandle handle);

int RemoveFile(std::string_view path);
// Replaces `to` in one step where it exists.
int RenameFile(std::string_view from, std::string_view to);
// Makes the directory entries under the path's directory durable.
int SyncDirectoryOf(std::string_view path);

// An exclusive lock between processes on the directory that holds `path`, held until
// UnlockDirectory; it adds no file. Waits while another process holds it, for half a minute at
// the most.
int LockDirectoryOf(std::string_view path, FileHandle& lock);
void UnlockDirectory(FileHandle lock);

// The error of opening a directory as a file when one stands at the path, else 0.
int RefuseDirectory(std::string_view path);

// The path itself when it names an existing entry; else the entry of its directory whose
// name differs from the path's last part in letter case only, if there is one.
std::string FindIgnoringCase(std::string_view path);

// The text of an error number, for messages.
std::string DescribeOsError(int error);

// True when the error means the disk is full.
bool IsDiskFull(int error);

}  // namespace tally::platform
