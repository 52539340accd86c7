/*
 * Gives tests a private directory on disk and tools to compare what a run produced. ScratchDir
 * creates a randomly named directory under the system's temporary one and keeps its path; PathOf
 * builds the names its other members read, write or list. InDirectory changes the process-wide
 * current directory and its destructor changes it back, so nested objects must end in reverse
 * order. Snapshot turns a tree into a map that can be compared with a later one, and
 * DescribeDifference shows where two byte strings part.
 */
#include "support/scratch_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tally::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("tally-test-" + std::to_string(random()));
    std::error_code error;
    // False also means that the directory already exists, so a name in use leads to a new random
    // one instead of a shared directory.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal without throwing, which would end the
  // process if it left a destructor.
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::PathOf(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void ScratchDir::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + PathOf(name));
}

std::string ScratchDir::Read(std::string_view name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  // A file that cannot be opened gives this marker, which keeps it distinct from an empty file.
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool ScratchDir::Exists(std::string_view name) const { return fs::exists(PathOf(name)); }

void ScratchDir::MakeDirectory(std::string_view name) const {
  fs::create_directories(PathOf(name));
}

std::vector<std::string> ScratchDir::Names(std::string_view subdirectory) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(PathOf(subdirectory))) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// The old directory is stored before the change; if the change throws, nothing needs restoring.
InDirectory::InDirectory(const std::string& path) : previous_(fs::current_path().string()) {
  fs::current_path(path);
}

InDirectory::~InDirectory() { fs::current_path(previous_); }

namespace {

std::string HexWindow(std::string_view bytes, std::size_t at) {
  // Up to 8 bytes before the offset and 15 after it: offset 20 shows 12 to 35, offset 3 starts at
  // 0.
  const std::size_t from = at >= 8 ? at - 8 : 0;
  std::ostringstream out;
  for (std::size_t i = from; i < std::min(bytes.size(), at + 16); ++i) {
    out << (i == at ? "[" : "") << std::hex << std::setw(2) << std::setfill('0')
        << (static_cast<unsigned>(bytes[i]) & 0xFF) << (i == at ? "]" : "") << ' ';
  }
  return out.str();
}

}  // namespace

std::map<std::string, std::string> Snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    std::string& what = entries[name];
    // Links are tested first because is_regular_file follows them and would record the target's
    // bytes.
    if (entry.is_symlink()) {
      what.assign("-> ").append(fs::read_symlink(entry.path()).string());
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      what.assign(std::istreambuf_iterator<char>(in), {});
    } else {
      what.assign(1, '<').append(std::to_string(static_cast<int>(entry.status().type())));
      what.push_back('>');
    }
  }
  return entries;
}

std::string DescribeDifference(std::string_view want, std::string_view got) {
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  // When one side is a prefix of the other, the offset is the shorter length: "ab" and "abc"
  // differ at 2, and the shorter window has no bracketed byte.
  if (at == want.size() && at == got.size()) return "identical";
  std::ostringstream out;
  out << "first difference at offset " << at << " (want " << want.size() << " bytes, got "
      << got.size() << ")\n  want: " << HexWindow(want, at) << "\n  got:  " << HexWindow(got, at);
  return out.str();
}

}  // namespace tally::testing
