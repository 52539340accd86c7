// Windows keeps a file from being replaced while another program has it open without sharing
// deletion, as a board may while it shows a screen to a caller. A run waits a little for it,
// and where it stays held, keeps that screen, says so, and still puts its caller on the list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "support/board.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

using platform::win32::WidePath;

struct BoardRun {
  DWORD exitCode = 0;
  std::string errorOutput;
};

// Runs the program in the board's directory as the host would, with standard error to a file.
BoardRun RunInBoard(const ScratchDir& board) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::wstring errorPath = WidePath(board.PathOf("stderr.txt"));
  const HANDLE error = CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = error;
  startup.hStdError = error;
  std::wstring commandLine = L"\"" + WidePath(TALLY_BINARY) + L"\" TALLY.CFG";
  PROCESS_INFORMATION process{};
  BoardRun run;
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      WidePath(board.path()).c_str(), &startup, &process)) {
    ADD_FAILURE() << "cannot start " << TALLY_BINARY;
    CloseHandle(error);
    return run;
  }
  WaitForSingleObject(process.hProcess, 60 * 1000);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(error);
  run.errorOutput = board.Read("stderr.txt");
  std::filesystem::remove(board.PathOf("stderr.txt"));
  return run;
}

// Opens the screen as a board that shows it may: for reading, sharing reads and writes only.
HANDLE HoldOpen(const ScratchDir& board, const std::string& name) {
  return CreateFileW(WidePath(board.PathOf(name)).c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

const std::string kNewHead = "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_";

TEST(SharedScreenTest, AScreenHeldOpenForAMomentIsReplacedAfterAWait) {
  ScratchDir board;
  CopyExampleBoardWithScreens(board);
  const HANDLE held = HoldOpen(board, "display/LASTTEN.CLR");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseHandle(held);
  });
  const BoardRun run = RunInBoard(board);
  release.join();
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_EQ(board.Read("display/LASTTEN.CLR"), Fixture("example_board.CLR"));
  EXPECT_EQ(board.Read("display/LASTTEN.BBS"), Fixture("example_board.BBS"));
  EXPECT_EQ(board.Read("TALLY.DAT").substr(0, kNewHead.size()), kNewHead);
  EXPECT_EQ(board.Names("display"),
            (std::vector<std::string>{".keep", "LASTTEN.BBS", "LASTTEN.CLR"}));
}

TEST(SharedScreenTest, AScreenThatStaysHeldIsKeptAndTheCallerStillListed) {
  ScratchDir board;
  CopyExampleBoardWithScreens(board);
  const HANDLE held = HoldOpen(board, "display/LASTTEN.CLR");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const BoardRun run = RunInBoard(board);
  CloseHandle(held);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.errorOutput, "display\\LASTTEN.CLR not replaced: another program holds it open\n");
  EXPECT_EQ(board.Read("display/LASTTEN.CLR"), kPreviousAnsi);
  EXPECT_EQ(board.Read("display/LASTTEN.BBS"), Fixture("example_board.BBS"));
  EXPECT_EQ(board.Read("TALLY.DAT").substr(0, kNewHead.size()), kNewHead);
  EXPECT_EQ(board.Names("display"),
            (std::vector<std::string>{".keep", "LASTTEN.BBS", "LASTTEN.CLR"}));
}

// A viewer that shares reading, writing and deletion: where the system replaces such a file at
// once (Windows 10, wine) the run does; elsewhere it keeps the screen and says so. Either way
// the run completes and lists its caller.
TEST(SharedScreenTest, AScreenHeldByAReaderThatSharesDeletion) {
  ScratchDir board;
  CopyExampleBoardWithScreens(board);
  const HANDLE held = CreateFileW(
      WidePath(board.PathOf("display/LASTTEN.CLR")).c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const BoardRun run = RunInBoard(board);
  CloseHandle(held);
  EXPECT_EQ(run.exitCode, 0u);
  const std::string screen = board.Read("display/LASTTEN.CLR");
  if (screen == kPreviousAnsi) {
    EXPECT_EQ(run.errorOutput,
              "display\\LASTTEN.CLR not replaced: another program holds it open\n");
  } else {
    EXPECT_EQ(screen, Fixture("example_board.CLR"));
    EXPECT_EQ(run.errorOutput, "");
  }
  EXPECT_EQ(board.Read("TALLY.DAT").substr(0, kNewHead.size()), kNewHead);
  EXPECT_EQ(board.Names("display"),
            (std::vector<std::string>{".keep", "LASTTEN.BBS", "LASTTEN.CLR"}));
}

// The list held open by a reader that shares deletion: replaced at once where the system can,
// else a clear run-time error and the old list whole.
TEST(SharedScreenTest, TheListHeldByAReaderThatSharesDeletion) {
  ScratchDir board;
  CopyExampleBoard(board);
  const std::string list = board.Read("TALLY.DAT");
  const HANDLE held = CreateFileW(WidePath(board.PathOf("TALLY.DAT")).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const BoardRun run = RunInBoard(board);
  CloseHandle(held);
  const std::string now = board.Read("TALLY.DAT");
  if (run.exitCode == 0) {
    EXPECT_EQ(now.substr(0, kNewHead.size()), kNewHead);
  } else {
    EXPECT_EQ(now, list);
    EXPECT_NE(run.errorOutput.find("Runtime error "), std::string::npos) << run.errorOutput;
  }
  EXPECT_FALSE(board.Exists("LASTCALL.TMP"));
}

}  // namespace
}  // namespace tally::testing
