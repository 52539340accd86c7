// CRC-32 (the polynomial of zip and Ethernet): a check of a record's text that a cut line, a
// changed byte or another program's text fails.
#pragma once

#include <cstdint>
#include <string_view>

namespace tally::util {

std::uint32_t Crc32(std::string_view bytes);

}  // namespace tally::util
