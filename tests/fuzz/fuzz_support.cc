#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tally::fuzz {

void WriteBoardFile(std::string_view name, const std::uint8_t* data, std::size_t size) {
  static const std::string directory = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tally-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) Fail("no scratch directory");
    return pattern;
  }();
  std::ofstream out(std::string(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) Fail("cannot write the board file");
}

}  // namespace tally::fuzz
