#include "input/callers_log.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/text_input.h"
#include "input/config.h"
#include "support/scratch_dir.h"
#include "util/picture.h"

namespace tally::input {
namespace {

using tally::testing::ScratchDir;

std::string SlotText(const TimeSlot& slot) { return std::string(slot.data(), slot.size()); }

// The slot after examining the lines in order, starting from five NULs.
std::string AfterLines(std::initializer_list<std::string_view> lines) {
  TimeSlot slot{};
  for (std::string_view line : lines) ExamineCallersLine(line, slot);
  return SlotText(slot);
}

const std::string kNone(5, '\0');

TEST(ExamineCallersLineTest, WhichWordGivesTheTime) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    std::string want;
  };
  const std::string far = std::string(75, 'x') + " JOHN called at 14:35";
  const Case cases[] = {
      {{"JOHN SMITH called at 14:35 from X"}, "14:35"},  // word 3: time is word 5
      {{"JOHN called at 14:35 x"}, "14:35"},             // word 2: time is word 4
      {{"A B C called at 14:35"}, "14:35"},              // word 4: time is word 6
      {{"called at 14:35 x y z"}, kNone},                // word 1 is never tested
      {{"A B C D called at 14:35"}, kNone},              // nor word 5
      {{"A recalled at 14:35"}, kNone},
      {{"A B Called at 14:35"}, kNone},
      {{"A B called: at 14:35"}, "14:35"},                // a word that begins with called
      {{"A calledx 12:00 called 13:00 14:00"}, "14:00"},  // word 4 wins over word 2
      {{"A B called 12:00 13:00"}, "13:00"},              // word 3 alone
      {{"A called called 12:00 13:00"}, "12:00"},         // word 2 wins over word 3
      // "called" as words 2, 3 and 4: word 5, then word 4, then word 6 are stored, in that order.
      {{"A called called called 1 2"}, "2alle"},
      {{"A B called at 09:00", "C D called at 10:15"}, "10:15"},  // the later line wins
      {{"A B called at 09:00", "C D called"}, "09:00"},           // no time word: the slot stays
      {{"A B called at 09:00", "C D called at 7:5"},
       "7:500"},                                // a short word overwrites its length
      {{far}, kNone},                           // "called" after column 80
      {{"A\tB C D called at 11:11"}, "11:11"},  // a tab is part of word 1
      {{"A B  called   at   11:11"}, "11:11"},
      {{"A B called at 14:35:20"}, "14:35"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(*c.lines.begin())));
    EXPECT_EQ(AfterLines(c.lines), c.want);
  }
}

TEST(TimeOnFromSlotTest, TwelveHourClockOrTheNoTimeText) {
  util::UpperCaseAmPm = true;
  struct Case {
    std::string_view word, want;
  };
  const Case cases[] = {
      {"14:35", " 2:35 PM"},  {"09:05", " 9:05 AM"},
      {"00:10", "12:10 AM"},  {"12:00", "12:00 PM"},
      {"23:59", "11:59 PM"},  {"14.35", " 2:35 PM"},
      {"14:60", " 3:00 PM"},  {"24:00", "  :   AM"},
      {"9:45\0", "  :   AM"}, {std::string_view("\0\0\0\0\0", 5), "  :   AM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.word)));
    TimeSlot slot{};
    std::copy(c.word.begin(), c.word.end(), slot.begin());
    EXPECT_EQ(TimeOnFromSlot(slot), c.want);
  }
  util::UpperCaseAmPm = false;
}

TEST(CallDateTest, MonthAbbreviationAndDay) {
  EXPECT_EQ(CallDateFromDateText("03/07"), "Mar 07");
  EXPECT_EQ(CallDateFromDateText("01/01"), "Jan 01");
  EXPECT_EQ(CallDateFromDateText("12/31"), "Dec 31");
  EXPECT_EQ(CallDateFromDateText("09/15"), "Sep 15");
  EXPECT_EQ(CallDateFromDateText("  /  "), "   ");
}

// The scanner must give exactly what reading the log line by line gives.
std::string ReadLineByLine(const ScratchDir& dir, std::string_view bytes) {
  dir.Write("LOG", bytes);
  files::TextInput file;
  EXPECT_EQ(files::OpenText(file, dir.PathOf("LOG")), 0);
  TimeSlot slot{};
  while (!files::AtEnd(file)) ExamineCallersLine(files::ReadLine(file), slot);
  files::CloseText(file);
  return SlotText(slot);
}

std::string Scan(const ScratchDir& dir, std::size_t blockSize,
                 util::MaskKernel kernel = util::BestMaskKernel()) {
  platform::FileHandle file = platform::kNoHandle;
  std::uint64_t size = 0;
  EXPECT_EQ(platform::OpenForReading(dir.PathOf("LOG"), file, size), 0);
  const TimeSlot slot = ScanCallersFileWith(file, size, "LOG", blockSize, kernel);
  platform::CloseFileHandle(file);
  return SlotText(slot);
}

// Every kernel this processor runs; the portable one is the definition the others must meet.
std::vector<util::MaskKernel> KernelsHere() {
  std::vector<util::MaskKernel> kernels;
  for (util::MaskKernel kernel : util::kMaskKernels) {
    if (util::KernelRuns(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

// The block sizes the tests read with: tiny ones that cut every line, ones about a piece of
// the backward search, and the program's own.
constexpr std::size_t kBlockSizes[] = {3, 97, 4095, 4097, 128 * 1024};

std::string RandomLog(std::mt19937& random) {
  static const std::string_view pieces[] = {"called",
                                            "called:",
                                            "Called",
                                            "recalled",
                                            " ",
                                            " ",
                                            "  ",
                                            "\r",
                                            "\n",
                                            "\r\n",
                                            "\r\n",
                                            "JOHN",
                                            "SMITH",
                                            "at",
                                            "14:35",
                                            "9:05",
                                            "23:59:59",
                                            "x",
                                            "\t",
                                            std::string_view("\0", 1),
                                            "\x1A",
                                            "12:00",
                                            "from",
                                            "A",
                                            "JOHN SMITH called at 14:35\r\n",
                                            "A called at 9:1 x\r\n"};
  const auto chance = [&](int in) {
    return std::uniform_int_distribution<int>(1, in)(random) == 1;
  };
  std::string log;
  const int count = std::uniform_int_distribution<int>(0, 120)(random);
  for (int i = 0; i < count; ++i) {
    const std::string_view piece =
        pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    if (chance(30)) {
      // A long first word puts "called" near column 80: in the first 80 characters or not.
      log += '\r';
      log.append(std::uniform_int_distribution<std::size_t>(66, 80)(random), 'y');
      log += " called at 10:1" + std::to_string(i % 10);
    } else if (piece == "\x1A" && !chance(4)) {
      continue;  // most logs go on past where a mark could stand
    }
    log += piece;
  }
  return log;
}

// Logs of many lines in one of the shapes a host writes or a disk leaves: every kind of line
// end, dated call lines that never count, "called" near column 80, lines longer than a block,
// end-of-file marks, and often a long stretch at the end that gives no time, so that the
// search before it has to decide.
std::string RandomShapedLog(std::mt19937& random) {
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  static const char* const ends[] = {"\r\n", "\r", "\n", "\r\n\n", "\n\r", ""};
  const std::string end = ends[pick(6)];
  const auto line = [&](bool mayGiveTime) {
    switch (pick(mayGiveTime ? 9 : 4)) {
      case 0: return std::string("12-21-24 14:35 JOHN SMITH called at 14:2") + char('0' + pick(10));
      case 1: return std::string("12-21-24 14:40 JOHN SMITH downloaded MARIGOLD.ZIP");
      case 2: return std::string(pick(3000) == 0 ? 6000 : pick(60), 'x') + " recalled at 1:00";
      case 3: return std::string(70 + pick(12), 'y') + " called at 10:0" + char('0' + pick(10));
      case 4: return "JOHN called at 0" + std::to_string(pick(10)) + ":1" + char('0' + pick(10));
      case 5: return std::string("A B called: 23:5") + char('0' + pick(10)) + " x";
      case 6: return std::string(pick(2) ? " " : "") + "A B C called at 9:" + char('0' + pick(10));
      case 7: return std::string(pick(2) ? " " : "") + "\t A called called 1 2 3";
      default: return std::string("A called ") + (pick(2) ? "" : "12:3") + " called at";
    }
  };
  std::string log;
  const int lines = pick(400);
  for (int i = 0; i < lines; ++i) log += line(true) + end;
  if (pick(2) == 0) {
    while (log.size() < 9000) log += line(false) + end;  // past the look back from the end
  }
  if (!log.empty() && pick(6) == 0)
    log[static_cast<std::size_t>(pick(static_cast<int>(log.size())))] = '\x1A';
  return log;
}

TEST(ScanCallersFileTest, AgreesWithLineByLineReadingOnShapedLogs) {
  ScratchDir dir;
  std::mt19937 random(20261223);
  for (int round = 0; round < 600; ++round) {
    const std::string log = RandomShapedLog(random);
    const std::string want = ReadLineByLine(dir, log);
    for (util::MaskKernel kernel : KernelsHere()) {
      for (std::size_t blockSize : kBlockSizes) {
        ASSERT_EQ(Scan(dir, blockSize, kernel), want)
            << "round " << round << " kernel " << util::NameOf(kernel) << " block size "
            << blockSize << " log of " << log.size() << " bytes "
            << ::testing::PrintToString(log.substr(0, 300));
      }
    }
  }
}

// The logs a host may write for years, each line the same shape, many of them lines that say
// "called" and give no time: the scan must look at every line of them, and still give what
// reading line by line gives. Each comes with a line that gives a time at its start, in its
// middle or nowhere.
TEST(ScanCallersFileTest, AgreesWithLineByLineReadingOnLogsOfOneShape) {
  const std::pair<const char*, std::string> shapes[] = {
      {"word 3, no word 5", "JOHN SMITH called back\r\n"},
      {"word 2, no word 4", "JOHN called back\r\n"},
      {"word 4, no word 6", "12-21-24 JOHN SMITH called back\r\n"},
      {"words 2, 3 and 4", "JOHN called called called at 14:35\r\n"},
      {"word 2 and 3, no time", "A called called\r\n"},
      {"dated", "12-21-24 14:35 JOHN SMITH called at 14:35 from SPRINGFIELD\r\n"},
      {"80 characters", std::string(74, 'y') + "called\r\n"},
      {"81 characters", std::string(65, 'y') + " called at 10:00\r\n"},
      {"column 75", std::string(73, 'y') + " called at 10:00\r\n"},
      {"column 76", std::string(74, 'y') + " called at 10:00\r\n"},
      {"time at column 76", "A called " + std::string(66, 'y') + " 10:00\r\n"},
      {"time word past 64 bytes on", "A called " + std::string(60, 'y') + " 10:00\r\n"},
      {"long time word", "A called at " + std::string(70, '9') + "\r\n"},
      {"blanks after called", "A called" + std::string(70, ' ') + "at 10:00\r\n"},
      {"CR only", "\r"},
      {"CR LF LF", "A called at 10:00\r\n\n"},
      {"LF then blank", " A called at 10:00\r\n"},
      {"LF only", "JOHN called at 10:00\n"},
      {"no line end", "JOHN called at 10:00 "},
  };
  const std::string times[] = {"", "JOHN SMITH called at 09:41\r\n", "A B called at 7:2\r\n"};
  ScratchDir dir;
  for (const auto& [name, line] : shapes) {
    for (const std::string& time : times) {
      for (bool inMiddle : {false, true}) {
        std::string log;
        while (log.size() < 20000) log += line;
        log.insert(inMiddle ? log.size() / 2 / line.size() * line.size() : 0, time);
        const std::string want = ReadLineByLine(dir, log);
        for (util::MaskKernel kernel : KernelsHere()) {
          for (std::size_t blockSize : kBlockSizes) {
            ASSERT_EQ(Scan(dir, blockSize, kernel), want)
                << name << " with " << ::testing::PrintToString(time)
                << (inMiddle ? " in the middle" : " first") << ", kernel " << util::NameOf(kernel)
                << ", block size " << blockSize;
          }
        }
      }
    }
  }
}

// Logs in which most lines say "called", as word 1 to 5, and none but one gives a time, with
// every kind of line end and lines near 80 characters: the search of a whole piece for a line
// that may give a time must never pass over that one.
TEST(ScanCallersFileTest, AgreesWithLineByLineReadingOnLogsFullOfCalls) {
  static const std::string_view lines[] = {
      "JOHN SMITH called back",  "JOHN called back",  "A B C called x", "A B C D called at 10:00",
      "12-21-24 14:35 A called", " A called",         "A  called   at", "A B called called",
      "A\nB called x",           "A called\tat 9:30", "called A B C"};
  static const std::string_view ends[] = {"\r\n", "\r", "\r\n\n", "\n\r", " \r"};
  ScratchDir dir;
  std::mt19937 random(20261224);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 300; ++round) {
    std::string log;
    const std::size_t size = 1000 + pick(30000);
    while (log.size() < size) {
      if (pick(40) == 0) {
        log.append(60 + pick(20), 'y');  // "called" near column 80
        log += ' ';
      }
      log += lines[pick(std::size(lines))];
      log += ends[pick(std::size(ends))];
    }
    // One line that gives a time, maybe: after an LF and a blank, or with its time word at
    // the last column shown.
    const std::string longFirstWord = std::string(69, 'y') + " called a 9";
    const std::string times[] = {std::string("\rJOHN called at ").append(std::to_string(pick(24))),
                                 "\r\n A B C called at 9:15",
                                 std::string("\r").append(longFirstWord),
                                 std::string("\r\n").append(longFirstWord)};
    if (pick(4) != 0) log.insert(pick(log.size()), times[pick(std::size(times))]);
    const std::string want = ReadLineByLine(dir, log);
    for (util::MaskKernel kernel : KernelsHere()) {
      for (std::size_t blockSize : kBlockSizes) {
        ASSERT_EQ(Scan(dir, blockSize, kernel), want)
            << "round " << round << " kernel " << util::NameOf(kernel) << " block size "
            << blockSize;
      }
    }
  }
}

// Many lines whose short time words leave positions open, far from the end: the search must
// look past the latest of them to the line that filled the rest.
TEST(ScanCallersFileTest, ShortTimeWordsFarBackLeavePositionsToAnOlderLine) {
  ScratchDir dir;
  std::string log = "JOHN SMITH called at 14:35\r\n";
  for (int i = 0; i < 300; ++i) log += "A B C called at 9:" + std::to_string(i % 10) + "\r\n";
  while (log.size() < 20000) log += "12-21-24 14:35 JOHN SMITH called at 14:21 from X\r\n";
  const std::string want = ReadLineByLine(dir, log);
  ASSERT_EQ(want, "9:935");
  for (util::MaskKernel kernel : KernelsHere()) {
    for (std::size_t blockSize : kBlockSizes) {
      EXPECT_EQ(Scan(dir, blockSize, kernel), want)
          << "kernel " << util::NameOf(kernel) << " block size " << blockSize;
    }
  }
}

TEST(ScanCallersFileTest, AgreesWithLineByLineReadingOnRandomLogs) {
  ScratchDir dir;
  std::mt19937 random(20261222);
  for (int round = 0; round < 3000; ++round) {
    const std::string log = RandomLog(random);
    const std::string want = ReadLineByLine(dir, log);
    for (util::MaskKernel kernel : KernelsHere()) {
      for (std::size_t blockSize : {std::size_t{3}, std::size_t{64}, std::size_t{128} * 1024}) {
        ASSERT_EQ(Scan(dir, blockSize, kernel), want)
            << "kernel " << util::NameOf(kernel) << " block size " << blockSize << " log "
            << ::testing::PrintToString(log);
      }
    }
  }
}

TEST(ScanCallersLogTest, FillsTheNewCallerFromTheLogAndTheClock) {
  ScratchDir dir;
  dir.Write("callers.tmp", "A B called at 08:00\r\nJOHN SMITH called at 14:35 from X\r\n");
  Config = ConfigRecord{};
  Config.bbsDir = dir.path() + "/";
  util::UpperCaseAmPm = true;
  ScanCallersLog();
  util::UpperCaseAmPm = false;
  EXPECT_EQ(NewCaller.timeOn, " 2:35 PM");
  EXPECT_EQ(NewCaller.callDate.size(), 6u);
}

}  // namespace
}  // namespace tally::input
