// One "called" of the callers log decided from masks of the bytes around it: which word of
// its line it is, and the time word two words on, as reading the line would find them. The
// bytes are read 64 at a time with a kernel of util/byte_mask.h; they may be read up to 128
// bytes before the region and after it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "files/text_input.h"
#include "util/byte_mask.h"
#include "util/cp437.h"

namespace tally::input::scan {

inline constexpr std::string_view kCalled = "called";
inline constexpr std::ptrdiff_t kShown = files::kLineLength;  // what a reader holds of a line
inline constexpr std::ptrdiff_t kWidth = util::kMaskWidth;

inline std::uint64_t Load8(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The first n bytes of a word, as they stand in memory.
inline constexpr std::uint64_t FirstBytes(unsigned n) {
  if (n == 0) return 0;
  if constexpr (std::endian::native == std::endian::little) {
    return ~std::uint64_t{0} >> (64 - 8 * n);
  } else {
    return ~std::uint64_t{0} << (64 - 8 * n);
  }
}

inline constexpr std::uint64_t kCalledBytes =
    std::bit_cast<std::uint64_t>(std::array<char, 8>{'c', 'a', 'l', 'l', 'e', 'd', 0, 0});

inline bool SaysCalled(const char* p) { return (Load8(p) & FirstBytes(6)) == kCalledBytes; }

// The time word for the "called" at `hit`: the word two words on, if it starts before the
// line's CR and before `shown` (where what the line shows, or the region, ends). Returns how
// many of its bytes the slot takes, 0 to 5, and where it stands.
template <class Masks>
unsigned TimeWordAt(const char* hit, const char* shown, const char*& word) {
  bool passedNext = false;      // the word after "called"'s own
  std::uint64_t gapBefore = 0;  // `hit` is a letter
  for (const char* p = hit + 1; p < shown; p += kWidth) {
    std::uint64_t stops = Masks::Of(p, util::kCarriageReturn);
    if (shown - p < kWidth) stops |= ~std::uint64_t{0} << (shown - p);
    const std::uint64_t gaps = Masks::Of(p, ' ') | stops;
    // The first letters of words before the line stops.
    std::uint64_t starts = ~gaps & (gaps << 1 | gapBefore) & ((stops & (~stops + 1)) - 1);
    if (!passedNext && starts != 0) {
      starts &= starts - 1;
      passedNext = true;
    }
    if (passedNext && starts != 0) {
      const int at = std::countr_zero(starts);
      word = p + at;
      const std::uint64_t gapsAfter = gaps >> at;
      if (gapsAfter != 0) return std::min(static_cast<unsigned>(std::countr_zero(gapsAfter)), 5u);
      unsigned length = 0;  // it runs past these 64 bytes
      while (length < 5 && word + length < shown && word[length] != ' ' &&
             word[length] != util::kCarriageReturn) {
        ++length;
      }
      return length;
    }
    if (stops != 0) return 0;
    gapBefore = gaps >> 63;
  }
  return 0;
}

// Bits for the places of the 64 bytes at `w` that lie before `begin`.
inline std::uint64_t BeforeBegin(const char* begin, const char* w) {
  const std::ptrdiff_t before = begin - w;
  if (before <= 0) return 0;
  return before >= kWidth ? ~std::uint64_t{0} : (std::uint64_t{1} << before) - 1;
}

// The 64 bytes at `w` for the look back: `crs`, and `ends` where lines end (those CRs, and
// every place before `begin`, which starts a line); the gaps between words are those and the
// blanks.
template <class Masks>
std::uint64_t GapsBack(const char* begin, const char* w, std::uint64_t& crs, std::uint64_t& ends) {
  crs = Masks::Of(w, util::kCarriageReturn);
  ends = crs | BeforeBegin(begin, w);
  return ends | Masks::Of(w, ' ');
}

inline std::uint64_t Above(int bit) { return ~std::uint64_t{0} << bit << 1; }

// Where the line holding the "called" at `hit` starts, and how many words stand in front of
// it there, decided from the 64 bytes before `hit` (a blank) as masks of their blanks and CRs,
// or from 128 when the line is longer; nullptr when it starts too far back for "called" to
// stand within what the line shows.
template <class Masks>
const char* LineOf(const char* begin, const char* hit, std::uint64_t& words) {
  const char* w = hit - kWidth;
  std::uint64_t crs = 0;
  std::uint64_t ends = 0;
  std::uint64_t gaps = GapsBack<Masks>(begin, w, crs, ends);
  words = 0;
  if (ends == 0) {
    const std::uint64_t nearGaps = gaps;
    w -= kWidth;
    gaps = GapsBack<Masks>(begin, w, crs, ends);
    if (ends == 0) return nullptr;
    words = static_cast<std::uint64_t>(std::popcount(~nearGaps & (nearGaps << 1 | gaps >> 63)));
  }
  const int last = 63 - std::countl_zero(ends);
  const char* start = w + last + 1;
  if ((crs >> last & 1) != 0 && *start == util::kLineFeed) {
    // The LF is no part of the line: it counted as a word only where a blank follows it.
    ++start;
    if (last < 63) {
      gaps |= std::uint64_t{1} << (last + 1);
    } else if (start[0] == ' ') {
      --words;
    }
  }
  if (hit - start > kShown - static_cast<std::ptrdiff_t>(kCalled.size())) return nullptr;
  words += static_cast<std::uint64_t>(std::popcount(~gaps & (gaps << 1) & Above(last)));
  return start;
}

// What a "called" that begins a word gives: the line's start, the words in front of it there,
// and the time word (`length` of its bytes for the slot, none when it gives no time).
struct Call {
  const char* start = nullptr;
  std::uint64_t words = 0;
  const char* word = nullptr;
  unsigned length = 0;
};

// The call at `hit` decided from the 32 bytes on each side of it, one look as masks of their
// blanks and CRs, which is all that most lines take; false when those bytes cannot tell.
template <class Masks>
bool DecideNear(const char* begin, const char* end, const char* hit, Call& call) {
  constexpr int kHit = kWidth / 2;  // where `hit` stands in the window
  const char* const w = hit - kHit;
  const std::uint64_t crs = Masks::Of(w, util::kCarriageReturn);
  std::uint64_t ends = crs | BeforeBegin(begin, w);
  if (end - w < kWidth) ends |= ~std::uint64_t{0} << (end - w);
  const std::uint64_t endsBefore = ends & ((std::uint64_t{1} << kHit) - 1);
  if (endsBefore == 0) return false;  // the line starts further back
  std::uint64_t gaps = ends | Masks::Of(w, ' ');
  const int last = 63 - std::countl_zero(endsBefore);
  const char* start = w + last + 1;
  if ((crs >> last & 1) != 0 && *start == util::kLineFeed) {
    gaps |= std::uint64_t{1} << (last + 1);  // no part of the line
    ++start;
  }
  call.start = start;
  const std::uint64_t starts = ~gaps & (gaps << 1);
  call.words = static_cast<std::uint64_t>(
      std::popcount(starts & Above(last) & ((std::uint64_t{1} << kHit) - 1)));
  call.length = 0;
  if (call.words - 1 > 2) return true;  // "called" as word 2, 3 or 4 gives a time
  // What lies past "called"'s own word and the next, up to the line's end: the time word.
  const std::uint64_t endsAfter = ends & Above(kHit);
  std::uint64_t later = starts & Above(kHit) & ((endsAfter & (~endsAfter + 1)) - 1);
  later &= later - 1;
  if (later == 0) return endsAfter != 0;
  const int at = std::countr_zero(later);
  const std::uint64_t gapsAfter = gaps >> at;
  if (gapsAfter == 0 && kWidth - at < 5) return false;  // the word runs on past the window
  call.word = w + at;
  call.length =
      std::min(gapsAfter == 0 ? 5u : static_cast<unsigned>(std::countr_zero(gapsAfter)), 5u);
  return true;
}

// The same decision for any line, from as many bytes as it takes.
template <class Masks>
void DecideFar(const char* begin, const char* end, const char* hit, Call& call) {
  call.length = 0;
  call.start = LineOf<Masks>(begin, hit, call.words);
  if (call.start == nullptr || call.words - 1 > 2) return;
  const char* const shown = call.start + std::min(end - call.start, kShown);
  if (hit + static_cast<std::ptrdiff_t>(kCalled.size()) > shown) return;
  call.length = TimeWordAt<Masks>(hit, shown, call.word);
}

}  // namespace tally::input::scan
