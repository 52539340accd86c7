// MGDOORS.DAT into the door information record and the exclusion rule.
#include <string>

#include "input/config.h"
#include "input/door_info.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tally::fuzz::Require;
  // The first line of the input is the rule, the rest the door file.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = std::min(bytes.find('\n'), bytes.size());
  tally::input::Config = {};
  tally::input::Config.exclusionRule = bytes.substr(0, std::min<std::size_t>(cut, 4));
  const std::string door = cut < bytes.size() ? bytes.substr(cut + 1) : std::string();
  tally::fuzz::WriteBoardFile("MGDOORS.DAT", reinterpret_cast<const std::uint8_t*>(door.data()),
                              door.size());
  tally::input::ReadDoorInfo();
  const tally::input::DoorInfoRecord& info = tally::input::DoorInfo;
  Require(info.callerName.size() <= 22 && info.callingFrom.size() <= 22, "name lengths");
  Require(info.baudText.size() <= 5 && info.securityLevel.size() <= 4, "speed and level lengths");
  Require(info.ecText == "EC" || info.ecText == "  ", "flag text");
  return 0;
}
