// A whole stretch of the callers log searched for a line that may give a time, the words of
// every line counted at once.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "input/callers_log_call.h"
#include "util/cp437.h"

namespace tally::input::scan {

// One search of the words of lines, 64 places at a time: from each marker (a line's end, or
// a word's first letter) to the first letter of the next word in the same line. Adding a one
// just after each marker to the places where a search runs on (all but first letters and line
// ends) carries it up to the first place where it stops: a first letter, or a line's end.
// What goes on into the next 64 places is one bit: a marker in the last place, or a carry out
// of it, never both, since a marker stops every carry.
struct WordSearch {
  std::uint64_t in = 0;

  std::uint64_t Next(std::uint64_t markers, std::uint64_t runOn, std::uint64_t starts) {
    std::uint64_t sum = 0;
    const bool out = __builtin_add_overflow(runOn, markers << 1 | in, &sum);
    in = markers >> 63 | (out ? 1 : 0);
    return sum & starts;
  }
};

// What the search of a piece carries from one 64 bytes to the next.
struct PieceSearch {
  const char* end = nullptr;             // the region's end
  const char* pieceEnd = nullptr;        // lines that start from here on are not the piece's
  std::array<WordSearch, 6> searches{};  // words 1 to 4, and two words past a "c"
  std::uint64_t endBefore = 0;           // a CR in the last place before
  std::uint64_t gapBefore = 1;           // a blank or a line end in the last place before
  // How far the line open at the chunk's start began before it, or one less: what lies 80 or
  // more on is not shown, so no word of it counts.
  std::ptrdiff_t open = 0;
  std::uint64_t given = 0;  // a place where a word two past a "c" begins
};

// Only lines that start in the piece count: the searches begin at its first line end, or at its
// first byte when a line starts there.
inline PieceSearch StartPieceSearch(const char* begin, const char* end, const char* pieceBegin,
                                    const char* pieceEnd) {
  PieceSearch search;
  search.end = end;
  search.pieceEnd = pieceEnd;
  const std::ptrdiff_t pieceAt = pieceBegin - begin;
  if (pieceAt == 0) {
    search.searches[0].in = 1;
  } else if (pieceBegin[-1] == util::kCarriageReturn) {
    search.searches[0].in = search.endBefore = 1;
  } else if (pieceBegin[-1] == util::kLineFeed && pieceAt >= 2 &&
             pieceBegin[-2] == util::kCarriageReturn) {
    search.searches[0].in = 1;
  }
  return search;
}

// 64 bytes at `p`; at the edge of the piece or of the region, only what lies within counts.
template <class Masks>
void SearchChunk(PieceSearch& search, const char* p, bool edge) {
  std::uint64_t blanks = Masks::Of(p, ' ');
  std::uint64_t crs = Masks::Of(p, util::kCarriageReturn);
  std::uint64_t lfs = Masks::Of(p, util::kLineFeed);
  std::uint64_t cs = Masks::Of(p, kCalled[0]);
  std::uint64_t lineEnds = crs;  // the ones that start lines of the piece
  if (edge) {
    if (search.end - p < kWidth) {
      const std::uint64_t inside = (std::uint64_t{1} << (search.end - p)) - 1;
      blanks &= inside;
      lfs &= inside;
      cs &= inside;
      crs |= ~inside;  // the region's end ends the line
    }
    lineEnds = crs & BeforeBegin(search.pieceEnd, p);
  }
  const std::uint64_t gaps = blanks | crs | (lfs & (crs << 1 | search.endBefore));
  std::uint64_t hidden = 0;  // of the open line, before the chunk's first line end
  if (search.open > kShown - kWidth) {
    hidden = (~std::uint64_t{0} << std::max<std::ptrdiff_t>(kShown - search.open, 0)) &
             ((crs & (~crs + 1)) - 1);
  }
  const std::uint64_t starts = ~gaps & (gaps << 1 | search.gapBefore) & ~hidden;
  const std::uint64_t runOn = ~(starts | crs | hidden);
  auto& searches = search.searches;
  const std::uint64_t word1 = searches[0].Next(lineEnds, runOn, starts);
  const std::uint64_t word2 = searches[1].Next(word1, runOn, starts);
  const std::uint64_t word3 = searches[2].Next(word2, runOn, starts);
  const std::uint64_t word4 = searches[3].Next(word3, runOn, starts);
  const std::uint64_t hits = cs & (word2 | word3 | word4);
  search.given |= searches[5].Next(searches[4].Next(hits, runOn, starts), runOn, starts);
  search.endBefore = crs >> 63;
  search.gapBefore = gaps >> 63;
  // Counted from two past the last CR: where the line starts, or one further on.
  search.open =
      crs != 0 ? kWidth - (63 - std::countl_zero(crs)) - 2 : std::min(search.open + kWidth, kShown);
}

// Whether a line that starts in [pieceBegin, pieceEnd) may give a time: false only when none
// has a word 2, 3 or 4 that begins with "c" and a word two words after it. The words of every
// line are counted at once, 64 places at a time, as a chain of searches; so a piece of lines
// that say "called" and give no time costs no more than any other piece, however many calls it
// holds. It may say true for a line that gives none (it does not look past a "c"
// for the rest of "called", and may take a line to show one byte more than it does), never
// false for one that gives one.
template <class Masks>
bool MayGiveTime(const char* begin, const char* end, const char* pieceBegin, const char* pieceEnd) {
  PieceSearch search = StartPieceSearch(begin, end, pieceBegin, pieceEnd);
  const char* p = pieceBegin;
  for (; std::min(end, pieceEnd) - p >= kWidth; p += kWidth) SearchChunk<Masks>(search, p, false);
  for (const char* const last = pieceEnd + std::min(end - pieceEnd, kShown); p < last;
       p += kWidth) {
    SearchChunk<Masks>(search, p, true);
  }
  return search.given != 0;
}

}  // namespace tally::input::scan
