// The callers log read in one pass, a block at a time, with what the lines give worked out as
// reading line by line would: each line that gives a time overrides what the lines before it
// gave. A block is decided from its end backwards, a piece at a time, where the latest call
// line settles all five positions of the slot as a rule. Within a piece the bytes are taken 64
// at a time as bit masks (line ends, blanks, first letters of words, "c"s), and each "called"
// that begins a word is decided from them by a few bit operations: which word of its line it
// is, and the time word two words on. No line costs more than a look at its own bytes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "input/callers_log.h"
#include "platform/run_time_error.h"
#include "platform/text_file.h"
#include "util/byte_mask.h"
#include "util/cp437.h"

namespace tally::input {

namespace {

constexpr std::string_view kCalled = "called";
constexpr std::ptrdiff_t kShown = platform::kLineLength;  // what a reader holds of a line
constexpr std::ptrdiff_t kWidth = util::kMaskWidth;
// Small enough that a block whose end gives the time costs little beyond reading it.
constexpr std::ptrdiff_t kPiece = 4096;
// What the masks may read before and after a block's bytes; it counts for nothing.
constexpr std::size_t kSlack = 2 * util::kMaskWidth;

// One bit for each position of the slot.
constexpr unsigned kAllSettled = 0x1F;
static_assert(std::tuple_size_v<TimeSlot> == 5);

// What some lines store into the slot, read forwards: the positions they store, and the last
// byte stored at each, in the first five bytes of a word as they stand in memory.
struct Stores {
  std::uint64_t bytes = 0;
  unsigned positions = 0;
};

std::uint64_t Load8(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The first n bytes of a word, as they stand in memory.
constexpr std::uint64_t FirstBytes(unsigned n) {
  if (n == 0) return 0;
  if constexpr (std::endian::native == std::endian::little) {
    return ~std::uint64_t{0} >> (64 - 8 * n);
  } else {
    return ~std::uint64_t{0} << (64 - 8 * n);
  }
}

constexpr std::array<std::uint64_t, 32> kBytesOfPositions = [] {
  std::array<std::uint64_t, 32> table{};
  for (unsigned positions = 0; positions < table.size(); ++positions) {
    for (unsigned i = 0; i < 5; ++i) {
      if ((positions >> i & 1) != 0) table[positions] |= FirstBytes(i + 1) & ~FirstBytes(i);
    }
  }
  return table;
}();

constexpr std::uint64_t kCalledBytes =
    std::bit_cast<std::uint64_t>(std::array<char, 8>{'c', 'a', 'l', 'l', 'e', 'd', 0, 0});

bool SaysCalled(const char* p) { return (Load8(p) & FirstBytes(6)) == kCalledBytes; }

// The time word for the "called" at `hit`: the word two words on, if it starts before the
// line's CR and before `shown` (where what the line shows, or the region, ends). Returns how
// many of its bytes the slot takes, 0 to 5, and where it stands.
template <class Masks>
unsigned TimeWordAt(const char* hit, const char* shown, const char*& word) {
  bool passedNext = false;  // the word after "called"'s own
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
std::uint64_t BeforeBegin(const char* begin, const char* w) {
  const std::ptrdiff_t before = begin - w;
  if (before <= 0) return 0;
  return before >= kWidth ? ~std::uint64_t{0} : (std::uint64_t{1} << before) - 1;
}

// The 64 bytes at `w` for the look back: `crs`, and `ends` where lines end (those CRs, and
// every place before `begin`, which starts a line); the gaps between words are those and the
// blanks.
template <class Masks>
std::uint64_t GapsBack(const char* begin, const char* w, std::uint64_t& crs,
                       std::uint64_t& ends) {
  crs = Masks::Of(w, util::kCarriageReturn);
  ends = crs | BeforeBegin(begin, w);
  return ends | Masks::Of(w, ' ');
}

std::uint64_t Above(int bit) { return ~std::uint64_t{0} << bit << 1; }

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
  call.length = std::min(gapsAfter == 0 ? 5u : static_cast<unsigned>(std::countr_zero(gapsAfter)), 5u);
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

// What the lines that start in [pieceBegin, pieceEnd) store, read forwards; they lie in the
// region [begin, end), whose lines end at CRs and the last at `end`, and which `begin` starts.
// Each " c" is a candidate, found 64 places at a time; each that says "called" is decided by
// the look back for its line, and the look on for its time word.
template <class Masks>
Stores DecidePiece(const char* begin, const char* end, const char* pieceBegin,
                   const char* pieceEnd, std::size_t& calls) {
  calls = 0;
  // What the line's "called" as word 2 stored, which the one as word 3 does not override: a
  // reader stores word 3's time first.
  const char* word2Line = nullptr;
  std::uint64_t word2Bytes = 0;
  unsigned word2Positions = 0;

  Stores stores;
  // A line that starts in the piece says "called" no further than 80 bytes on.
  const char* const last = pieceEnd + std::min(end - pieceEnd, kShown);
  for (const char* p = pieceBegin; p < last; p += kWidth) {
    std::uint64_t pairs = Masks::Of(p - 1, ' ') & Masks::Of(p, kCalled[0]);
    if (p == begin) pairs &= ~std::uint64_t{1};  // the byte before is no blank of the line
    for (; pairs != 0; pairs &= pairs - 1) {
      const char* const hit = p + std::countr_zero(pairs);
      if (end - hit < static_cast<std::ptrdiff_t>(kCalled.size()) || !SaysCalled(hit)) continue;
      ++calls;
      Call call;
      if (!DecideNear<Masks>(begin, end, hit, call)) DecideFar<Masks>(begin, end, hit, call);
      if (call.length == 0 || call.start < pieceBegin || call.start >= pieceEnd) continue;
      std::uint64_t bytes = FirstBytes(call.length);
      unsigned positions = (1u << call.length) - 1;
      if (call.words == 2 && call.start == word2Line) {
        bytes &= ~word2Bytes;
        positions &= ~word2Positions;
      }
      stores.bytes = (stores.bytes & ~bytes) | (Load8(call.word) & bytes);
      stores.positions |= positions;
      if (call.words == 1) {
        word2Line = call.start;
        word2Bytes = bytes;
        word2Positions = positions;
      }
    }
  }
  return stores;
}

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

// Whether a line that starts in [pieceBegin, pieceEnd) may give a time: false only when none
// has a word 2, 3 or 4 that begins with "c" and a word two words after it. The words of every
// line are counted at once, 64 places at a time, as a chain of searches; so a log of millions
// of lines that say "called" and give no time costs what any other log costs, whatever the
// number of calls. It may say true for a line that gives none (it does not look at the rest
// of "called", nor at where a line stops being shown), never false for one that gives one.
template <class Masks>
bool MayGiveTime(const char* begin, const char* end, const char* pieceBegin,
                 const char* pieceEnd) {
  // Only lines that start in the piece count: the searches begin at its first line end, or at
  // its first byte when a line starts there.
  std::array<WordSearch, 6> searches{};  // words 1 to 4, and two words past a "c"
  std::uint64_t endBefore = 0;
  const std::ptrdiff_t pieceAt = pieceBegin - begin;
  if (pieceAt == 0) {
    searches[0].in = 1;
  } else if (pieceBegin[-1] == util::kCarriageReturn) {
    searches[0].in = endBefore = 1;
  } else if (pieceBegin[-1] == util::kLineFeed && pieceAt >= 2 &&
             pieceBegin[-2] == util::kCarriageReturn) {
    searches[0].in = 1;
  }
  std::uint64_t gapBefore = 1;
  // How far the line open at the chunk's start began before it, or one less: what lies 80 or
  // more on is not shown, so no word of it counts.
  std::ptrdiff_t open = 0;
  std::uint64_t given = 0;
  const char* const last = pieceEnd + std::min(end - pieceEnd, kShown);
  for (const char* p = pieceBegin; p < last; p += kWidth) {
    std::uint64_t blanks = Masks::Of(p, ' ');
    std::uint64_t crs = Masks::Of(p, util::kCarriageReturn);
    std::uint64_t lfs = Masks::Of(p, util::kLineFeed);
    std::uint64_t cs = Masks::Of(p, kCalled[0]);
    if (end - p < kWidth) {
      const std::uint64_t inside = (std::uint64_t{1} << (end - p)) - 1;
      blanks &= inside;
      lfs &= inside;
      cs &= inside;
      crs |= ~inside;  // the region's end ends the line
    }
    const std::uint64_t gaps = blanks | crs | (lfs & (crs << 1 | endBefore));
    std::uint64_t hidden = 0;  // of the open line, before the chunk's first line end
    if (open > kShown - kWidth) {
      hidden = (~std::uint64_t{0} << std::max<std::ptrdiff_t>(kShown - open, 0)) &
               ((crs & (~crs + 1)) - 1);
    }
    const std::uint64_t starts = ~gaps & (gaps << 1 | gapBefore) & ~hidden;
    const std::uint64_t runOn = ~(starts | crs | hidden);
    const std::uint64_t lineEnds = crs & BeforeBegin(pieceEnd, p);  // ones that start lines here
    const std::uint64_t word1 = searches[0].Next(lineEnds, runOn, starts);
    const std::uint64_t word2 = searches[1].Next(word1, runOn, starts);
    const std::uint64_t word3 = searches[2].Next(word2, runOn, starts);
    const std::uint64_t word4 = searches[3].Next(word3, runOn, starts);
    const std::uint64_t hits = cs & (word2 | word3 | word4);
    given |= searches[5].Next(searches[4].Next(hits, runOn, starts), runOn, starts);
    endBefore = crs >> 63;
    gapBefore = gaps >> 63;
    // Counted from two past the last CR: where the line starts, or one further on.
    open = crs != 0 ? kWidth - (63 - std::countl_zero(crs)) - 2 : std::min(open + kWidth, kShown);
  }
  return given != 0;
}

// What the lines of [begin, end) store, read forwards, decided from the last piece backwards
// until every position is settled.
template <class Masks>
Stores DecideRegion(const char* begin, const char* end) {
  // Past a piece with many calls, the next is first searched as a whole for a line that may
  // give a time: past about one and a half calls in 64 bytes, deciding them one by one costs
  // more than that.
  constexpr std::size_t kManyCalls = kPiece / 42;
  bool many = false;
  Stores later;
  for (const char* pieceEnd = end; pieceEnd > begin && later.positions != kAllSettled;) {
    // Pieces begin where 64 bytes in a row lie within one line of the processor's cache.
    const char* pieceBegin = pieceEnd - std::min(pieceEnd - begin, kPiece);
    pieceBegin -= std::min<std::ptrdiff_t>(
        pieceBegin - begin, static_cast<std::ptrdiff_t>(
                                reinterpret_cast<std::uintptr_t>(pieceBegin) % kWidth));
    if (many && !MayGiveTime<Masks>(begin, end, pieceBegin, pieceEnd)) {
      pieceEnd = pieceBegin;
      continue;
    }
    std::size_t calls = 0;
    const Stores piece = DecidePiece<Masks>(begin, end, pieceBegin, pieceEnd, calls);
    many = calls > kManyCalls;
    const std::uint64_t fresh = kBytesOfPositions[piece.positions & ~later.positions];
    later.bytes = (later.bytes & ~fresh) | (piece.bytes & fresh);
    later.positions |= piece.positions;
    pieceEnd = pieceBegin;
  }
  return later;
}

// Each kernel's whole decision compiled for its instructions, the bit counts among them.
[[gnu::flatten]] Stores DecideRegionPortable(const char* begin, const char* end) {
  return DecideRegion<util::PortableMasks>(begin, end);
}
#if defined(TALLY_X86_KERNELS)
[[gnu::target("sse2"), gnu::flatten]] Stores DecideRegionSse2(const char* begin,
                                                              const char* end) {
  return DecideRegion<util::Sse2Masks>(begin, end);
}
[[gnu::target("avx2,bmi,bmi2,popcnt"), gnu::flatten]] Stores DecideRegionAvx2(
    const char* begin, const char* end) {
  return DecideRegion<util::Avx2Masks>(begin, end);
}
[[gnu::target("avx512f,avx512bw,bmi,bmi2,popcnt"), gnu::flatten]] Stores DecideRegionAvx512(
    const char* begin, const char* end) {
  return DecideRegion<util::Avx512Masks>(begin, end);
}
#endif

Stores DecideRegionWith(util::MaskKernel kernel, const char* begin, const char* end) {
  switch (kernel) {
#if defined(TALLY_X86_KERNELS)
    case util::MaskKernel::kSse2: return DecideRegionSse2(begin, end);
    case util::MaskKernel::kAvx2: return DecideRegionAvx2(begin, end);
    case util::MaskKernel::kAvx512: return DecideRegionAvx512(begin, end);
#endif
    default: return DecideRegionPortable(begin, end);
  }
}

void Override(TimeSlot& slot, const Stores& later) {
  std::array<char, 8> bytes{};
  std::memcpy(bytes.data(), &later.bytes, bytes.size());
  for (std::size_t i = 0; i < slot.size(); ++i) {
    if ((later.positions >> i & 1) != 0) slot[i] = bytes[i];
  }
}

constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHighBits = ~kLowBits;

// For each of the eight bytes, its top bit where the byte is `byte`, and nothing else.
std::uint64_t BytesEqual(std::uint64_t bytes, char byte) {
  const std::uint64_t x = bytes ^ (0x0101010101010101ull * static_cast<unsigned char>(byte));
  return ~(((x & kLowBits) + kLowBits) | x) & kHighBits;
}

// The last CR in [first, last), looking back no further than `reach` bytes; nullptr if none.
const char* LastCrWithin(const char* first, const char* last, std::size_t reach) {
  const char* stop =
      last - std::min<std::ptrdiff_t>(last - first, static_cast<std::ptrdiff_t>(reach));
  const char* p = last;
  if constexpr (std::endian::native == std::endian::little) {
    for (; p - stop >= 8; p -= 8) {
      std::uint64_t bytes = 0;
      std::memcpy(&bytes, p - 8, 8);
      if (const std::uint64_t crs = BytesEqual(bytes, util::kCarriageReturn); crs != 0) {
        return p - 8 + (63 - std::countl_zero(crs)) / 8;
      }
    }
  }
  while (p != stop) {
    if (*--p == util::kCarriageReturn) return p;
  }
  return nullptr;
}

// The last CR in [first, last), or nullptr. Lines are short as a rule, so the end is looked
// at first; past that, CRs are found forwards, a fast search a line at a time.
const char* LastCr(const char* first, const char* last) {
  constexpr std::size_t kNear = 256;
  if (const char* near = LastCrWithin(first, last, kNear)) return near;
  const char* found = nullptr;
  const char* const stop = last - std::min<std::ptrdiff_t>(last - first, kNear);
  for (const char* p = first; p < stop;) {
    const void* cr = std::memchr(p, util::kCarriageReturn, static_cast<std::size_t>(stop - p));
    if (cr == nullptr) break;
    found = static_cast<const char*>(cr);
    p = found + 1;
  }
  return found;
}

}  // namespace

TimeSlot ScanCallersFile(platform::FileHandle file, std::uint64_t size, std::string_view name) {
  // A small log is read at once with what every processor has; a large one in larger blocks,
  // with the processor's fastest kernel, which is worth asking the processor for.
  constexpr std::uint64_t kLarge = 1 << 20;
  return size < kLarge
             ? ScanCallersFileWith(file, size, name, 64 * 1024, util::BaselineMaskKernel())
             : ScanCallersFileWith(file, size, name, 128 * 1024, util::BestMaskKernel());
}

TimeSlot ScanCallersFileWith(platform::FileHandle file, std::uint64_t size,
                             std::string_view name, std::size_t blockSize,
                             util::MaskKernel kernel) {
  if (!util::KernelRuns(kernel)) kernel = util::MaskKernel::kPortable;
  // The line not yet ended at a block's end is carried into the next: only its first 80
  // characters, which are all that count, in front of where the next block is read.
  // Only the slack is cleared: what the masks read there must be defined, and a small log
  // should not cost the pages of a whole block.
  const std::unique_ptr<char[]> buffer(new char[kSlack + kShown + blockSize + kSlack]);
  std::memset(buffer.get(), 0, kSlack + kShown);
  char* const blockStart = buffer.get() + kSlack + kShown;
  std::size_t carried = 0;
  bool lfMaySkip = false;  // the last block ended with a CR: an LF may still follow it
  TimeSlot slot{};
  for (std::uint64_t unread = size;;) {
    std::size_t got = 0;
    if (unread > 0) {
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(unread, blockSize));
      if (const int error = platform::ReadBytes(file, blockStart, wanted, got); error != 0) {
        platform::FailOnOsError(error, "read failed", name);
      }
      unread = got == 0 ? 0 : unread - got;
    }
    std::memset(blockStart + got, 0, kSlack);
    const char* end = blockStart + got;
    bool last = got == 0;
    if (const void* mark = std::memchr(blockStart, util::kEndOfFile, got)) {
      end = static_cast<const char*>(mark);  // the log ends there for a reader
      last = true;
    }
    const char* begin = blockStart - carried;
    if (lfMaySkip && begin < end && *begin == util::kLineFeed) ++begin;
    lfMaySkip = false;

    if (last) {
      Override(slot, DecideRegionWith(kernel, begin, end));  // the last line ends with the log
      return slot;
    }
    const char* lastCr = LastCr(blockStart, end);
    if (lastCr == nullptr) {
      // The whole block belongs to the line that is still going on.
      carried = std::min<std::size_t>(static_cast<std::size_t>(end - begin), kShown);
      std::memmove(blockStart - carried, begin, carried);
      continue;
    }
    Override(slot, DecideRegionWith(kernel, begin, lastCr));
    const char* next = lastCr + 1;
    lfMaySkip = next == end;
    if (next < end && *next == util::kLineFeed) ++next;
    carried = std::min<std::size_t>(static_cast<std::size_t>(end - next), kShown);
    std::memmove(blockStart - carried, next, carried);
  }
}

}  // namespace tally::input
