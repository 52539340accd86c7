// What the fuzz targets share: each input is written as a board file in a scratch directory
// that the process works in, and read back by the program's own stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

namespace tally::fuzz {

// Writes the bytes to `name` in the scratch directory, which becomes the current one.
void WriteBoardFile(std::string_view name, const std::uint8_t* data, std::size_t size);

// Ends the run as a crash so that the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void Require(bool condition, const char* what) {
  if (!condition) Fail(what);
}

}  // namespace tally::fuzz
