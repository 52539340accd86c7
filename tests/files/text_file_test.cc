#include "files/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch_dir.h"

namespace tally::files {
namespace {

using namespace tally::platform;

using tally::testing::ScratchDir;

// Every line a reader gets, reading while the file is not at its end.
std::vector<std::string> LinesOf(const ScratchDir& dir, std::string_view bytes) {
  dir.Write("F.TXT", bytes);
  TextFile file;
  EXPECT_EQ(OpenText(file, dir.PathOf("F.TXT")), 0);
  std::vector<std::string> lines;
  while (!AtEnd(file)) lines.push_back(ReadLine(file));
  EXPECT_EQ(ReadLine(file), "");  // reading past the end yields an empty line
  CloseText(file);
  return lines;
}

TEST(TextFileTest, ReadsDosLines) {
  ScratchDir dir;
  struct Case {
    std::string in;
    std::vector<std::string> want;
  };
  const std::string longLine(100, 'x');
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb\nc\n", {"a\nb\nc\n"}},  // an LF alone does not end a line
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\r\n\nb", {"a", "\nb"}},  // only one LF after the CR is skipped
      {"ab\x1A"
       "cd\r\nef",
       {"ab"}},  // the end-of-file mark ends the file
      {"\x1A\r\n", {}},
      {"", {}},
      {longLine + "\r\nz", {std::string(80, 'x'), "z"}},
      {std::string("n\0l\r\n", 5), {std::string("n\0l", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(LinesOf(dir, c.in), c.want);
  }
}

TEST(TextFileTest, LinesAcrossTheBufferBoundary) {
  ScratchDir dir;
  // A CR at the very end of one read and its LF at the start of the next.
  const std::string first(kTextBufferSize - 1, 'a');
  const auto lines = LinesOf(dir, first + "\r\nb\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(80, 'a'));
  EXPECT_EQ(lines[1], "b");
}

TEST(TextFileTest, ANewFileAppearsWholeWithItsHeaderWhenClosed) {
  ScratchDir dir;
  dir.MakeDirectory("sub");
  for (const bool createdMeanwhile : {false, true}) {
    SCOPED_TRACE(createdMeanwhile);
    std::filesystem::remove(dir.PathOf("sub/OUT.TXT"));
    TextFile file;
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
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.PathOf("sub")),
                            std::filesystem::directory_iterator()),
              1);
  }
}

TEST(TextFileTest, OpensFailWithTheErrorNumber) {
  ScratchDir dir;
  dir.MakeDirectory("A.DIR");
  TextFile file;
  EXPECT_TRUE(IsNoSuchFile(OpenText(file, dir.PathOf("MISSING"))));
  EXPECT_NE(OpenText(file, dir.PathOf("A.DIR")), 0);
  EXPECT_NE(AppendText(file, dir.PathOf("A.DIR")), 0);
  EXPECT_NE(CreateText(file, dir.PathOf("NO/SUCH/DIR"), "H"), 0);
  EXPECT_EQ(file.mode, TextMode::kClosed);
}

TEST(TextFileTest, AppendCutsAtAnEndMarkNearTheEnd) {
  ScratchDir dir;
  struct Case {
    std::string before;
    std::string want;
  };
  const std::string far(200, 'x');
  const Case cases[] = {
      {"old\r\n", "old\r\nnew\r\n"},
      {"old\r\n\x1A", "old\r\nnew\r\n"},
      {"old\x1A\x1A junk", "oldnew\r\n"},        // the first mark of the window counts
      {"\x1A" + far, "\x1A" + far + "new\r\n"},  // a mark before the last 128 bytes stays
      {"", "new\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    dir.Write("LOG", c.before);
    TextFile file;
    ASSERT_EQ(AppendText(file, dir.PathOf("LOG")), 0);
    WriteText(file, "new");
    EndLine(file);
    CloseText(file);
    EXPECT_EQ(dir.Read("LOG"), c.want);
  }
}

TEST(TextFileTest, ReplacementTakesTheTargetsPlaceOnlyWhenCommitted) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named);
    ScratchDir dir;
    dir.Write("T.DAT", "old\r\n");
    dir.Write("T.CFG", "");  // the lock's anchor, where the system locks no directory
    // A named temporary's leftover is removed first; the platform's own never touch it.
    dir.Write("T.TMP", "left by an earlier run");
    TextFile file;
    ASSERT_EQ(named ? CreateReplacement(file, dir.PathOf("T.DAT"), dir.PathOf("T.TMP"),
                                        dir.PathOf("T.CFG"))
                    : CreateReplacement(file, dir.PathOf("T.DAT")),
              0);
    WriteText(file, "new");
    EndLine(file);
    EXPECT_EQ(dir.Read("T.DAT"), "old\r\n");
    EXPECT_EQ(CommitReplacement(file, Durability::kDurable), Placed::kInPlace);
    EXPECT_EQ(dir.Read("T.DAT"), "new\r\n");
    const std::vector<std::string> want = named
                                              ? std::vector<std::string>{"T.CFG", "T.DAT"}
                                              : std::vector<std::string>{"T.CFG", "T.DAT", "T.TMP"};
    EXPECT_EQ(dir.Names(), want);
  }
}

TEST(TextFileTest, ReplacementsThatCannotStart) {
  ScratchDir dir;
  dir.MakeDirectory("D.DAT");
  dir.MakeDirectory("D.TMP");
  dir.Write("T.CFG", "");
  TextFile file;
  // A directory at the target: refused at the start, or where the start cannot tell, when the
  // replacement would take its place.
  if (CreateReplacement(file, dir.PathOf("D.DAT")) == 0) {
    WriteText(file, "new");
    EXPECT_EQ(CommitReplacement(file, Durability::kAtomic), Placed::kDirectoryInTheWay);
  }
  EXPECT_NE(CreateReplacement(file, dir.PathOf("T.DAT"), dir.PathOf("D.TMP"), dir.PathOf("T.CFG")),
            0);
  EXPECT_NE(CreateReplacement(file, dir.PathOf("NONE/T.DAT")), 0);
  EXPECT_NE(CreateReplacement(file, dir.PathOf("NONE/T.DAT"), dir.PathOf("NONE/T.TMP"),
                              dir.PathOf("NONE/T.CFG")),
            0);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"D.DAT", "D.TMP", "T.CFG"}));
}

// A run killed between naming its temporary and the rename leaves a file of the program's own
// name; a later run that replaces the same target removes it as it ends, and leaves every
// other name alone.
TEST(TextFileTest, AReplacementRemovesWhatDeadRunsLeft) {
  ScratchDir dir;
  const std::vector<std::string> others = {
      "T.DAT.TMP", "T.DAT.0123456789ABCDE.TMP", "T.DAT.0123456789ABCDEG.TMP",
      "T.DAT.0123456789ABCDEF.BAK", "U.DAT.0123456789ABCDEF.TMP"};
  for (const std::string& name : others) dir.Write(name, "a sysop's");
  dir.Write("T.DAT.0123456789ABCDEF.TMP", "dead run's");
  TextFile file;
  ASSERT_EQ(CreateReplacement(file, dir.PathOf("T.DAT")), 0);
  WriteText(file, "new");
  EXPECT_EQ(CommitReplacement(file, Durability::kAtomic), Placed::kInPlace);
  FinishFiles();
  std::vector<std::string> want = others;
  want.push_back("T.DAT");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(dir.Names(), want);
}

using TextFileDeathTest = ::testing::Test;

TEST(TextFileDeathTest, MisuseEndsWithTheRunTimeErrorNumber) {
  ScratchDir dir;
  EXPECT_EXIT(
      {
        TextFile file;
        WriteText(file, "x");
      },
      ::testing::ExitedWithCode(105), "Runtime error 105: file not open for output");
  EXPECT_EXIT(
      {
        TextFile file;
        ReadLine(file);
      },
      ::testing::ExitedWithCode(104), "Runtime error 104");
  EXPECT_EXIT(
      {
        TextFile file;
        CloseText(file);
      },
      ::testing::ExitedWithCode(103), "Runtime error 103");
}

}  // namespace
}  // namespace tally::files
