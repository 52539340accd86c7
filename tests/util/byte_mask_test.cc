#include "util/byte_mask.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace tally::util {
namespace {

// The processor's masks against the definition: every byte value sought, each alone at every
// place, and in bytes where it stands at random, read from every alignment.
TEST(ByteMaskTest, AgreesWithTheDefinition) {
  std::array<char, 2 * kByteMaskWidth> bytes{};
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    for (std::size_t at = 0; at < kByteMaskWidth; ++at) {
      bytes.fill(static_cast<char>(value ^ 1));
      bytes[at] = byte;
      ASSERT_EQ(ByteMask(bytes.data(), byte), std::uint32_t{1} << at) << value << " at " << at;
    }
  }
  std::mt19937 random(20261223);
  for (int round = 0; round < 2000; ++round) {
    const char byte = static_cast<char>(random());
    for (char& b : bytes) b = random() % 3 == 0 ? byte : static_cast<char>(random());
    const std::size_t offset = random() % kByteMaskWidth;
    ASSERT_EQ(ByteMask(bytes.data() + offset, byte), PortableByteMask(bytes.data() + offset, byte))
        << "round " << round;
  }
}

}  // namespace
}  // namespace tally::util
