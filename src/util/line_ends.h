// How the lines of a text end: DOS text ends each in CR LF, and a file saved by another
// system's editor (LF alone) reads as one long line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tally::util {

struct LineEnds {
  std::size_t crLf = 0;
  std::size_t lfAlone = 0;  // an LF with no CR in front
  std::size_t crAlone = 0;  // a CR with no LF after it
};

// Counted up to the first end-of-file mark (0x1A), as the readers stop there.
LineEnds CountLineEnds(std::string_view bytes);

// The bytes with a CR put before every LF alone, up to the first end-of-file mark; what follows
// the mark, which no reader reads, is kept as it is.
std::string WithCrLfEnds(std::string_view bytes);

// True when some line ends in an LF alone: the file was saved with LF line ends, or mixes them.
inline bool HasLfLineEnds(const LineEnds& ends) { return ends.lfAlone > 0; }

}  // namespace tally::util
