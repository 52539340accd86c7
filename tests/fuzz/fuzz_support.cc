/*
 * Puts one fuzz input on disk under the name that the stage under test opens. The first call makes
 * a randomly named directory and changes into it; later calls stay there and replace the file's
 * contents.
 */
#include "tests/fuzz/fuzz_support.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace tally::fuzz {

void WriteBoardFile(std::string_view name, const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path directory = [] {
    namespace fs = std::filesystem;
    std::random_device random;
    const fs::path path = fs::temp_directory_path() / ("tally-fuzz-" + std::to_string(random()));
    std::error_code error;
    // create_directory also returns false when the directory already exists, so a name collision
    // ends the run instead of sharing files.
    if (!fs::create_directory(path, error)) Fail("no scratch directory");
    fs::current_path(path, error);
    if (error) Fail("no scratch directory");
    return path;
  }();
  std::ofstream out(std::string(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) Fail("cannot write the board file");
}

}  // namespace tally::fuzz
