/*
 * Tells trigger and wait file names from others in any ASCII letter case, and makes the names for
 * claims.
 */
#include "watch/watch_names.h"

#include "util/temporary_name.h"
#include "util/text.h"

namespace tally::watch {

namespace {

bool StartsWithAnyCase(std::string_view name, std::string_view upper) {
  if (name.size() < upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    // The name alone is raised, so `upper` must come in capitals.
    if (util::AsciiUpper(name[i]) != upper[i]) return false;
  }
  return true;
}

}  // namespace

bool IsTriggerName(std::string_view name) {
  // The length test makes the prefix match an exact one: TALLY.RUN has nine characters.
  return name.size() == 9 && StartsWithAnyCase(name, "TALLY.RUN");
}

bool IsWaitFileName(std::string_view name) {
  // Eight characters are the seven of TALLY.W and at least one digit.
  if (name.size() < 8 || !StartsWithAnyCase(name, "TALLY.W")) return false;
  for (const char c : name.substr(7)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string ClaimName(std::uint64_t number) { return util::TemporaryNameFor("TALLY.RUN", number); }

}  // namespace tally::watch
