// Run by ctest on its own, which expects the entry's verdict: a test that reaches the
// program's end (exit code 0) has failed, and says so.
#include <gtest/gtest.h>

#include "platform/process.h"

TEST(EarlyEnd, TheProgramsEndInsideATestFailsIt) { tally::platform::EndProcess(0); }
