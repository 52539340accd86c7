// The tests' entry: GoogleTest's, except that a test which ends the process before it returns
// fails. The program's fatal end exits with code 0, which would count as a pass; and the
// tests after it would not run at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

void FailAnEndDuringATest() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // A death test's child is meant to end; it is judged by its parent.
  if (test == nullptr || ::testing::internal::InDeathTestChild()) return;
  std::fprintf(stderr, "\n%s.%s ended the process before it returned: FAILED\n",
               test->test_suite_name(), test->name());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::atexit(FailAnEndDuringATest);
  return RUN_ALL_TESTS();
}
