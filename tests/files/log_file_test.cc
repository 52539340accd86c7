/*
 * Checks LogFile against real files in a scratch directory: text goes in through WriteText and
 * EndLine between an open and CloseText, and the bytes on disk are then compared whole. An open
 * gives 0 on success and another number on failure. A created file shows under its name only after
 * the close, while an append drops old content from an end mark near its end. Writing to or
 * closing a file that was never opened ends the process, so those cases run as death tests.
 */
#include "files/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/scratch_dir.h"

namespace tally::files {
namespace {

using namespace tally::platform;

using tally::testing::ScratchDir;

TEST(LogFileTest, ANewFileAppearsWholeWithItsHeaderWhenClosed) {
  ScratchDir dir;
  dir.MakeDirectory("sub");
  for (const bool createdMeanwhile : {false, true}) {
    SCOPED_TRACE(createdMeanwhile);
    // The first pass leaves OUT.TXT behind; without this the second pass would find it and fail
    // the check made before the close.
    std::filesystem::remove(dir.PathOf("sub/OUT.TXT"));
    LogFile file;
    ASSERT_EQ(CreateText(file, dir.path() + "\\sub\\OUT.TXT", "HEADER"), 0);
    WriteText(file, "one");
    EndLine(file);
    WriteText(file, "\xDB");
    EndLine(file);
    EXPECT_FALSE(dir.Exists("sub/OUT.TXT"));
    // Another process may create the file first: then only what follows the header goes to it.
    if (createdMeanwhile) dir.Write("sub/OUT.TXT", "THEIRS\r\n");
    CloseText(file);
    EXPECT_EQ(dir.Read("sub/OUT.TXT"),
              std::string(createdMeanwhile ? "THEIRS" : "HEADER") + "\r\none\r\n\xDB\r\n");
    // The single entry is OUT.TXT itself, so neither path may leave a temporary in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.PathOf("sub")),
                            std::filesystem::directory_iterator()),
              1);
  }
}

TEST(LogFileTest, OpensFailWithTheErrorNumber) {
  ScratchDir dir;
  dir.MakeDirectory("A.DIR");
  LogFile file;
  EXPECT_NE(AppendText(file, dir.PathOf("A.DIR")), 0);
  EXPECT_EQ(file.text.failedCall, kOpenFailed);
  EXPECT_NE(CreateText(file, dir.PathOf("NO/SUCH/DIR"), "H"), 0);
  EXPECT_FALSE(file.text.open);
}

TEST(LogFileTest, AppendCutsAtAnEndMarkNearTheEnd) {
  ScratchDir dir;
  struct Case {
    std::string before;
    std::string want;
  };
  // Behind a mark this makes 201 bytes, so the last 128 start at offset 73 and miss the mark at
  // offset 0.
  const std::string far(200, 'x');
  const Case cases[] = {
      {"old\r\n", "old\r\nnew\r\n"},
      {"old\r\n\x1A", "old\r\nnew\r\n"},
      {"old\x1A\x1A junk", "oldnew\r\n"},                 // the first mark of the window counts
      {"old\x1A" + std::string(120, 'y'), "oldnew\r\n"},  // the window is 128 bytes
      {"\x1A" + far, "\x1A" + far + "new\r\n"},           // a mark before the last 128 bytes stays
      {"", "new\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    dir.Write("LOG", c.before);
    LogFile file;
    ASSERT_EQ(AppendText(file, dir.PathOf("LOG")), 0);
    WriteText(file, "new");
    EndLine(file);
    CloseText(file);
    EXPECT_EQ(dir.Read("LOG"), c.want);
  }
}

using LogFileDeathTest = ::testing::Test;

TEST(LogFileDeathTest, MisuseEndsWithTheRunTimeErrorNumber) {
  EXPECT_EXIT(
      {
        LogFile file;
        WriteText(file, "x");
      },
      ::testing::ExitedWithCode(105), "Runtime error 105: file not open for output");
  EXPECT_EXIT(
      {
        LogFile file;
        CloseText(file);
      },
      ::testing::ExitedWithCode(103), "Runtime error 103");
}

}  // namespace
}  // namespace tally::files
