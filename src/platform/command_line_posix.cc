/*
 * Converts what Argument returns, so its range check holds here too; a failed conversion yields
 * the typed bytes.
 */
#include "platform/command_line.h"
#include "util/cp437.h"

namespace tally::platform {

std::string ArgumentInCp437(int n) {
  const std::string typed = Argument(n);
  std::string cp437, missing;
  return util::Utf8ToCp437(typed, cp437, missing) ? cp437 : typed;
}

}  // namespace tally::platform
