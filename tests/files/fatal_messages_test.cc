#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "files/fatal_error.h"

namespace tally::files {
namespace {

// The messages of the README's table under "When something goes wrong": each row's first cell.
std::set<std::string> ReadmeMessages() {
  std::ifstream readme(std::string(TALLY_SOURCE_DIR) + "/README.md");
  std::set<std::string> messages;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("| message on the screen |")) inTable = true;
    if (!inTable) continue;
    if (!line.starts_with("|")) break;
    if (line.starts_with("|---")) continue;
    messages.insert(line.substr(2, line.find(" |", 2) - 2));
  }
  return messages;
}

// The watcher reports a fatal error with the screen's message: a sysop finds it in the table
// word for word, and the table names no message the program does not have.
TEST(FatalMessagesTest, TheReadmesTableHoldsEachScreenMessageWordForWord) {
  std::set<std::string> messages = ReadmeMessages();
  ASSERT_FALSE(messages.empty());
  for (int code = kNoConfigFile; code <= kCannotLockCallerList; ++code) {
    const std::string message = FatalScreenMessage(static_cast<FatalErrorCode>(code), "*name*");
    SCOPED_TRACE(message);
    EXPECT_EQ(messages.erase(message), 1u);
  }
  messages.erase("message on the screen");
  EXPECT_TRUE(messages.empty()) << *messages.begin();
}

}  // namespace
}  // namespace tally::files
