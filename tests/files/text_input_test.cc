#include "files/text_input.h"

#include <gtest/gtest.h>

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
  TextInput file;
  EXPECT_EQ(OpenText(file, dir.PathOf("F.TXT")), 0);
  std::vector<std::string> lines;
  while (!AtEnd(file)) lines.push_back(ReadLine(file));
  EXPECT_EQ(ReadLine(file), "");  // reading past the end yields an empty line
  CloseText(file);
  return lines;
}

TEST(TextInputTest, ReadsDosLines) {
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

TEST(TextInputTest, LinesAcrossTheBufferBoundary) {
  ScratchDir dir;
  // A CR at the very end of one read and its LF at the start of the next.
  const std::string first(kTextBufferSize - 1, 'a');
  const auto lines = LinesOf(dir, first + "\r\nb\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(80, 'a'));
  EXPECT_EQ(lines[1], "b");
}

TEST(TextInputTest, OpensFailWithTheErrorNumber) {
  ScratchDir dir;
  dir.MakeDirectory("A.DIR");
  TextInput file;
  EXPECT_TRUE(IsNoSuchFile(OpenText(file, dir.PathOf("MISSING"))));
  EXPECT_NE(OpenText(file, dir.PathOf("A.DIR")), 0);
  EXPECT_FALSE(file.open);
}

using TextInputDeathTest = ::testing::Test;

TEST(TextInputDeathTest, MisuseEndsWithTheRunTimeErrorNumber) {
  EXPECT_EXIT(
      {
        TextInput file;
        ReadLine(file);
      },
      ::testing::ExitedWithCode(104), "Runtime error 104");
  EXPECT_EXIT(
      {
        TextInput file;
        CloseText(file);
      },
      ::testing::ExitedWithCode(103), "Runtime error 103");
}

}  // namespace
}  // namespace tally::files
