/*
 * Counts the line ends of a text in one forward pass, and copies a text with each lone LF widened
 * to CR LF.
 */
#include "util/line_ends.h"

#include "util/cp437.h"

namespace tally::util {

LineEnds CountLineEnds(std::string_view bytes) {
  LineEnds ends;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != kEndOfFile; ++i) {
    if (bytes[i] == kCarriageReturn) {
      const bool lf = i + 1 < bytes.size() && bytes[i + 1] == kLineFeed;
      ++(lf ? ends.crLf : ends.crAlone);
      // Passes over the pair's LF, or the next turn would count it as alone.
      if (lf) ++i;
    } else if (bytes[i] == kLineFeed) {
      ++ends.lfAlone;
    }
  }
  return ends;
}

std::string WithCrLfEnds(std::string_view bytes) {
  std::string mended;
  mended.reserve(bytes.size() + bytes.size() / 16);
  std::size_t i = 0;
  for (; i < bytes.size() && bytes[i] != kEndOfFile; ++i) {
    if (bytes[i] == kLineFeed && (i == 0 || bytes[i - 1] != kCarriageReturn)) {
      mended += kCarriageReturn;
    }
    mended += bytes[i];
  }
  // With no mark in the text, i equals its size and this appends nothing.
  mended.append(bytes.substr(i));
  return mended;
}

}  // namespace tally::util
