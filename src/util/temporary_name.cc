/*
 * Builds and recognises names made of a target, a dot, a token and a suffix; the check takes apart
 * by fixed lengths what the builder puts together.
 */
#include "util/temporary_name.h"

#include <algorithm>

#include "util/text.h"

namespace tally::util {

namespace {

constexpr std::size_t kTokenLength = 16;
constexpr std::string_view kSuffix = ".TMP";
constexpr std::string_view kDigits = "0123456789ABCDEF";

}  // namespace

std::string TemporaryNameFor(std::string_view target, std::uint64_t token) {
  std::string name(target);
  name += '.';
  // Starts at the top four bits, so a small token keeps its leading zeros: 0x1F ends in 001F and
  // still fills 16 digits.
  for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(token >> shift) & 0xF];
  name += kSuffix;
  return name;
}

bool IsTemporaryNameFor(std::string_view entry, std::string_view targetName, bool anyCase) {
  // The exact length comes first, as the comparisons and the index below rely on `entry` being
  // long enough.
  if (entry.size() != targetName.size() + 1 + kTokenLength + kSuffix.size()) return false;
  const auto same = [anyCase](char a, char b) {
    return anyCase ? AsciiUpper(a) == AsciiUpper(b) : a == b;
  };
  if (!std::equal(targetName.begin(), targetName.end(), entry.begin(), same)) return false;
  if (entry[targetName.size()] != '.') return false;
  if (!std::equal(kSuffix.begin(), kSuffix.end(), entry.end() - kSuffix.size(), same)) return false;
  const std::string_view token = entry.substr(targetName.size() + 1, kTokenLength);
  return std::all_of(token.begin(), token.end(),
                     [](char c) { return kDigits.find(c) != std::string_view::npos; });
}

}  // namespace tally::util
