// The main of every test program: gtest's own, except that where CONSOLE_TESTS_NO_SKIP is set
// (CI sets it) a skipped test fails the program, so that a fixture that could not run here
// (the sshd tests without root) never reads as passed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const char* no_skip = std::getenv("CONSOLE_TESTS_NO_SKIP");
  const int skipped = testing::UnitTest::GetInstance()->skipped_test_count();
  if (status == 0 && skipped > 0 && no_skip != nullptr && std::string_view(no_skip) == "1") {
    std::fprintf(stderr, "%d test(s) skipped, which CONSOLE_TESTS_NO_SKIP=1 counts as failure\n",
                 skipped);
    return 1;
  }
  return status;
}
