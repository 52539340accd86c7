// The callers log read in one pass, a block at a time, with what the lines give worked out as
// reading line by line would: each line that gives a time overrides what the lines before it
// gave. Within a block the lines are examined from its end backwards, where the latest call
// line settles all five positions of the slot at once as a rule; only when the end of a block
// gives nothing is the rest of it searched for "called", forwards.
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
constexpr std::size_t kShown = platform::kLineLength;  // what a reader holds of a line

// One bit for each position of the slot that a later line has decided.
constexpr unsigned kAllSettled = 0x1F;
static_assert(std::tuple_size_v<TimeSlot> == 5);

// How far back from a block's end its lines are walked one by one before the rest is searched.
constexpr std::size_t kWalkBack = 1024;

struct Settling {
  TimeSlot slot{};
  unsigned settled = 0;
};

// Stores a line's time words from the last to the first, into the positions that no later
// line has taken yet.
void SettleBackwards(std::string_view line, Settling& s) {
  const std::array<std::string_view, 3> words = TimeWordsOfLine(line);
  for (auto word = words.rbegin(); word != words.rend(); ++word) {
    for (std::size_t i = 0; i < std::min(word->size(), s.slot.size()); ++i) {
      if ((s.settled & 1u << i) == 0) {
        s.slot[i] = (*word)[i];
        s.settled |= 1u << i;
      }
    }
  }
}

// The line from `start` up to `end` (its CR, or the end of the log) as a reader holds it.
std::string_view Shown(const char* start, const char* end) {
  return std::string_view(start,
                          static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - start, kShown)));
}

constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHighBits = ~kLowBits;
constexpr std::uint64_t kTopByte = std::uint64_t{0x80} << 56;

// For each of the eight bytes, its top bit where the byte is `byte`, and nothing else.
std::uint64_t BytesEqual(std::uint64_t bytes, char byte) {
  const std::uint64_t x = bytes ^ (0x0101010101010101ull * static_cast<unsigned char>(byte));
  return ~(((x & kLowBits) + kLowBits) | x) & kHighBits;
}

// How many bytes have their top bit set in flags that have no other bit; without the
// processor's own count, which the baseline x86-64 lacks.
int CountFlags(std::uint64_t flags) {
  return static_cast<int>(((flags >> 7) * 0x0101010101010101ull) >> 56);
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

// Where the line after the CR at `cr` starts: an LF right after a CR is no part of any line.
const char* AfterCr(const char* cr, const char* end) {
  const char* start = cr + 1;
  return start < end && *start == util::kLineFeed ? start + 1 : start;
}

// The lines of [begin, end), each ending at a CR except the last, which ends at `end`; `begin`
// starts a line. They are examined from the last backwards until the slot is settled or
// kWalkBack bytes are behind; returns where the lines not yet examined end (`begin` when
// none is left), or nullptr once the slot is settled.
const char* WalkBack(const char* begin, const char* end, Settling& s) {
  const char* lineEnd = end;
  for (std::size_t walked = 0;;) {
    const char* cr = LastCrWithin(begin, lineEnd, kWalkBack - std::min(walked, kWalkBack));
    if (cr == nullptr && lineEnd - begin > static_cast<std::ptrdiff_t>(kWalkBack - walked)) {
      return lineEnd;  // this line's start lies beyond the walk: the search takes it
    }
    const char* start = cr != nullptr ? AfterCr(cr, lineEnd) : begin;
    const std::string_view shown = Shown(start, lineEnd);
    if (shown.find(kCalled) != std::string_view::npos) SettleBackwards(shown, s);
    if (s.settled == kAllSettled) return nullptr;
    if (cr == nullptr) return begin;
    walked += static_cast<std::size_t>(lineEnd - cr);
    lineEnd = cr;
    if (walked >= kWalkBack) return lineEnd;
  }
}

// Where the line holding `hit` starts, when the "called" there begins word 2, 3 or 4 of the
// line within its first 80 characters; nullptr otherwise. One look back from `hit` decides,
// counting the words in front of it; `begin` starts a line, and a blank stands in front of
// `hit` after `begin`.
const char* StartOfTimeLine(const char* begin, const char* hit) {
  const char* const limit = hit - std::min<std::ptrdiff_t>(hit - begin, kShown);
  // At most three words may stand in front; one more may be an LF that is no part of the line.
  constexpr int kMostCounted = 4;
  int words = 0;
  const char* p = hit;
  // Eight bytes at a time while they last: a word ends where a byte that is no blank has a
  // blank (or `hit`'s blank) to its right.
  bool blankRight = true;
  if constexpr (std::endian::native == std::endian::little) {
    while (p - limit >= 8) {
      std::uint64_t bytes = 0;
      std::memcpy(&bytes, p - 8, 8);
      const std::uint64_t blanks = BytesEqual(bytes, ' ');
      const std::uint64_t ends =
          ~blanks & kHighBits & ((blanks >> 8) | (blankRight ? kTopByte : 0));
      if (const std::uint64_t crs = BytesEqual(bytes, util::kCarriageReturn); crs != 0) {
        const int cr = (63 - std::countl_zero(crs)) / 8;  // the last CR: the line starts after it
        words += CountFlags(cr == 7 ? 0 : ends & ~std::uint64_t{0} << (8 * (cr + 1)));
        p -= 8 - (cr + 1);
        break;
      }
      words += CountFlags(ends);
      if (words > kMostCounted) return nullptr;
      p -= 8;
      blankRight = *p == ' ';
    }
  }
  bool inWord = !blankRight;
  while (p != limit && p[-1] != util::kCarriageReturn) {
    const char c = *--p;
    if (c == ' ') {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      if (++words > kMostCounted) return nullptr;
    }
  }
  if (p == limit && limit != begin) return nullptr;  // the line starts too far back
  // An LF right after the CR is no part of the line: alone, it was counted as a word.
  if (p != begin && *p == util::kLineFeed) {
    ++p;
    if (*p == ' ') --words;
  }
  if (words == 0 || words > 3 || hit + kCalled.size() > p + kShown) return nullptr;
  return p;
}

// The line starting at `start` of a region that ends at `end`, as a reader holds it.
std::string_view ShownLine(const char* start, const char* end) {
  const void* cr =
      std::memchr(start, util::kCarriageReturn,
                  static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - start, kShown)));
  return Shown(start, cr != nullptr ? static_cast<const char*>(cr) : end);
}

// The starts of the latest lines that give a time, in a ring; older ones are let go.
struct LatestTimeLines {
  static constexpr std::size_t kKept = 64;
  std::array<const char*, kKept> starts{};
  std::size_t count = 0;  // all that were found, the let-go ones included
};

// Where the line holding `hit` starts, as StartOfTimeLine gives it (and on the same terms),
// decided from the 32 bytes in front of `hit` alone, as two masks: the blanks and the CRs
// there. Lines are short as a rule, and this is then all a line that says "called" costs.
// False when those bytes cannot tell: the line, or the region, starts further back.
bool StartOfTimeLineNear(const char* begin, const char* hit, const char*& start) {
  constexpr std::size_t kWidth = util::kByteMaskWidth;
  static_assert(kWidth + kCalled.size() <= kShown);  // "called" then stands within what is shown
  if (hit - begin < static_cast<std::ptrdiff_t>(kWidth)) return false;
  const char* const window = hit - kWidth;
  const std::uint32_t crs = util::ByteMask(window, util::kCarriageReturn);
  if (crs == 0) return false;
  // The blank in front of `hit` is the window's last byte, so the line starts inside it.
  std::size_t first = kWidth - static_cast<std::size_t>(std::countl_zero(crs));
  if (window[first] == util::kLineFeed) ++first;  // no part of the line
  start = nullptr;
  const std::uint32_t letters = ~util::ByteMask(window, ' ') & ~std::uint32_t{0} << first;
  const std::uint32_t wordStarts = letters & ~(letters << 1);
  // One to three words in front: clearing the lowest three leaves nothing.
  std::uint32_t rest = wordStarts & (wordStarts - 1);
  rest &= rest - 1;
  rest &= rest - 1;
  if (wordStarts != 0 && rest == 0) start = window + first;
  return true;
}

// Bit k is set where chunk[k] is the first letter of "called", for k below 64.
std::uint64_t FirstLetters(const char* chunk) {
  return util::ByteMask(chunk, kCalled[0]) |
         std::uint64_t{util::ByteMask(chunk + util::kByteMaskWidth, kCalled[0])} << 32;
}

// The lines of a region, as WalkBack takes them, that give a time: forwards, one at a time.
// Each "c" is a candidate: they are found 64 places at a time, or by memchr across a stretch
// without any, and each is decided by one look back.
struct TimeLineSearch {
  static constexpr std::ptrdiff_t kChunk = 2 * util::kByteMaskWidth;

  TimeLineSearch(const char* regionBegin, const char* regionEnd)
      : begin(regionBegin), end(regionEnd), next(regionBegin) {}

  // The start of the next such line, or nullptr when there is none.
  const char* Next() {
    for (;;) {
      // The next 64 places do not depend on what the candidates before them were, so the
      // processor looks at them while it still decides those.
      while (pending == 0) {
        if (end - next >= kChunk) {
          chunk = next;
          pending = FirstLetters(chunk);
          next += kChunk;
          if (pending != 0) break;
        }
        const void* c = std::memchr(next, kCalled[0], static_cast<std::size_t>(end - next));
        if (c == nullptr) return nullptr;
        chunk = static_cast<const char*>(c);
        pending = 1;
        next = chunk + 1;
      }
      const char* const hit = chunk + std::countr_zero(pending);
      pending &= pending - 1;
      if (hit == begin || hit[-1] != ' ') continue;  // no word begins here, or the line's first
      if (end - hit < static_cast<std::ptrdiff_t>(kCalled.size()) ||
          std::memcmp(hit, kCalled.data(), kCalled.size()) != 0) {
        continue;
      }
      const char* start = nullptr;
      if (!StartOfTimeLineNear(begin, hit, start)) start = StartOfTimeLine(begin, hit);
      if (start == nullptr || start == found) continue;  // one line may say "called" twice
      found = start;
      return start;
    }
  }

  const char* begin;
  const char* end;
  const char* next;             // the first place not yet looked at
  const char* chunk = nullptr;  // where the places of the pending candidates begin
  std::uint64_t pending = 0;    // the candidates there not yet decided
  const char* found = nullptr;  // the start of the line found last
};

// The lines of [begin, end) that give a time, searched forwards; their effect is worked out
// afterwards from the latest backwards.
void SearchForwards(const char* begin, const char* end, LatestTimeLines& found) {
  TimeLineSearch search(begin, end);
  while (const char* start = search.Next())
    found.starts[found.count++ % LatestTimeLines::kKept] = start;
}

// Reading forwards: every line of [begin, end) that gives a time stores its words into the
// slot, over what the lines before it stored.
void ApplyForwards(const char* begin, const char* end, TimeSlot& slot) {
  TimeLineSearch search(begin, end);
  while (const char* start = search.Next()) ExamineCallersLine(ShownLine(start, end), slot);
}

void Override(TimeSlot& slot, const Settling& later) {
  for (std::size_t i = 0; i < slot.size(); ++i) {
    if ((later.settled & 1u << i) != 0) slot[i] = later.slot[i];
  }
}

// What the complete lines of [begin, end) give, applied to the slot as reading forwards would.
void ExamineLines(const char* begin, const char* end, TimeSlot& slot) {
  Settling latest;
  const char* rest = WalkBack(begin, end, latest);
  if (rest != nullptr && rest != begin) {
    LatestTimeLines found;
    SearchForwards(begin, rest, found);
    Settling before;  // what the lines before the walk give, the latest first
    const std::size_t kept = std::min(found.count, LatestTimeLines::kKept);
    for (std::size_t i = 0; i < kept && before.settled != kAllSettled; ++i) {
      const char* start = found.starts[(found.count - 1 - i) % LatestTimeLines::kKept];
      SettleBackwards(ShownLine(start, rest), before);
    }
    // Lines were let go and what was kept leaves positions open: only reading them all tells.
    if (found.count > kept && before.settled != kAllSettled) ApplyForwards(begin, rest, slot);
    Override(slot, before);
  }
  Override(slot, latest);
}

}  // namespace

TimeSlot ScanCallersFile(platform::FileHandle file, std::uint64_t size, std::string_view name,
                         std::size_t blockSize) {
  // The line not yet ended at a block's end is carried into the next: only its first 80
  // characters, which are all that count, in front of where the next block is read.
  const std::unique_ptr<char[]> buffer(new char[kShown + blockSize]);  // no need to clear it
  char* const blockStart = buffer.get() + kShown;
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
      ExamineLines(begin, end, slot);  // the last line ends with the log
      return slot;
    }
    const char* lastCr = LastCr(blockStart, end);
    if (lastCr == nullptr) {
      // The whole block belongs to the line that is still going on.
      carried = std::min<std::size_t>(static_cast<std::size_t>(end - begin), kShown);
      std::memmove(blockStart - carried, begin, carried);
      continue;
    }
    ExamineLines(begin, lastCr, slot);
    const char* next = lastCr + 1;
    lfMaySkip = next == end;
    if (next < end && *next == util::kLineFeed) ++next;
    carried = std::min<std::size_t>(static_cast<std::size_t>(end - next), kShown);
    std::memmove(blockStart - carried, next, carried);
  }
}

}  // namespace tally::input
