// The callers log read in one pass, a block at a time, with what the lines give worked out as
// reading line by line would: each line that gives a time overrides what the lines before it
// gave. A block is decided from its end backwards, a piece at a time, where the latest call
// line settles all five positions of the slot as a rule. In a piece, each " c" is found 64
// places at a time, and each that says "called" is decided from masks of the bytes around it.
// Where calls are many, a piece is first searched as a whole, every line's words counted at
// once, and skipped when no line of it may give a time: no shape of log costs more than a few
// bit operations a byte, however many of its lines say "called".
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "files/run_time_error.h"
#include "files/text_input.h"
#include "input/callers_log.h"
#include "input/callers_log_call.h"
#include "input/callers_log_search.h"
#include "util/byte_mask.h"
#include "util/cp437.h"

namespace tally::input {

namespace {

using scan::kCalled;
using scan::kShown;
using scan::kWidth;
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

constexpr std::array<std::uint64_t, 32> kBytesOfPositions = [] {
  std::array<std::uint64_t, 32> table{};
  for (unsigned positions = 0; positions < table.size(); ++positions) {
    for (unsigned i = 0; i < 5; ++i) {
      if ((positions >> i & 1) != 0)
        table[positions] |= scan::FirstBytes(i + 1) & ~scan::FirstBytes(i);
    }
  }
  return table;
}();

// What the lines that start in [pieceBegin, pieceEnd) store, read forwards; they lie in the
// region [begin, end), whose lines end at CRs and the last at `end`, and which `begin` starts.
// Each " c" is a candidate, found 64 places at a time; each that says "called" is decided by
// the look back for its line, and the look on for its time word.
template <class Masks>
Stores DecidePiece(const char* begin, const char* end, const char* pieceBegin, const char* pieceEnd,
                   std::size_t& calls) {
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
      if (end - hit < static_cast<std::ptrdiff_t>(kCalled.size()) || !scan::SaysCalled(hit))
        continue;
      ++calls;
      scan::Call call;
      if (!scan::DecideNear<Masks>(begin, end, hit, call))
        scan::DecideFar<Masks>(begin, end, hit, call);
      if (call.length == 0 || call.start < pieceBegin || call.start >= pieceEnd) continue;
      std::uint64_t bytes = scan::FirstBytes(call.length);
      unsigned positions = (1u << call.length) - 1;
      if (call.words == 2 && call.start == word2Line) {
        bytes &= ~word2Bytes;
        positions &= ~word2Positions;
      }
      stores.bytes = (stores.bytes & ~bytes) | (scan::Load8(call.word) & bytes);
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
        pieceBegin - begin,
        static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(pieceBegin) % kWidth));
    if (many && !scan::MayGiveTime<Masks>(begin, end, pieceBegin, pieceEnd)) {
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
[[gnu::target("sse2"), gnu::flatten]] Stores DecideRegionSse2(const char* begin, const char* end) {
  return DecideRegion<util::Sse2Masks>(begin, end);
}
[[gnu::target("avx2,bmi,bmi2,popcnt"), gnu::flatten]] Stores DecideRegionAvx2(const char* begin,
                                                                              const char* end) {
  return DecideRegion<util::Avx2Masks>(begin, end);
}
#endif

Stores DecideRegionWith(util::MaskKernel kernel, const char* begin, const char* end) {
  switch (kernel) {
#if defined(TALLY_X86_KERNELS)
    case util::MaskKernel::kSse2: return DecideRegionSse2(begin, end);
    case util::MaskKernel::kAvx2: return DecideRegionAvx2(begin, end);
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

// The last CR in [first, last), looking back no further than `reach` bytes; nullptr if none.
const char* LastCrWithin(const char* first, const char* last, std::size_t reach) {
  const char* stop =
      last - std::min<std::ptrdiff_t>(last - first, static_cast<std::ptrdiff_t>(reach));
  const char* p = last;
  if constexpr (std::endian::native == std::endian::little) {
    for (; p - stop >= 8; p -= 8) {
      const std::uint64_t crs =
          util::TopBitsOfEqualBytes(scan::Load8(p - 8), util::kCarriageReturn);
      if (crs != 0) {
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

TimeSlot ScanCallersFileWith(platform::FileHandle file, std::uint64_t size, std::string_view name,
                             std::size_t blockSize, util::MaskKernel kernel) {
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
        files::FailOnOsError(error, "read failed", name);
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
