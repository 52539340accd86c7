// Run by ctest on its own, which expects the entry's verdict: a test that reaches the
// program's end (exit code 0) has failed, and says so.
#include <gtest/gtest.h>

#include "files/process_end.h"

TEST(EarlyEnd, TheProgramsEndInsideATestFailsIt) { tally::files::EndProcess(0); }
