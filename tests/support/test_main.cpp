// The main of every test program: gtest's own, except for skipped tests. A program in which
// tests skipped (a fixture that cannot run here, such as the sshd tests without root) and none
// failed exits with kSkipStatus, which CTest counts as skipped (SKIP_RETURN_CODE), after saying
// once why; where CONSOLE_TESTS_NO_SKIP=1 is set (CI sets it) it fails instead, so that such a
// fixture never reads as passed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "tools/local_sshd/skip_status.hpp"

namespace {

// The distinct reasons the skipped tests gave.
std::set<std::string> skip_reasons(const testing::UnitTest& unit) {
  std::set<std::string> reasons;
  for (int suite = 0; suite < unit.total_test_suite_count(); ++suite) {
    const testing::TestSuite& tests = *unit.GetTestSuite(suite);
    for (int test = 0; test < tests.total_test_count(); ++test) {
      const testing::TestResult& result = *tests.GetTestInfo(test)->result();
      if (!result.Skipped()) continue;
      for (int part = 0; part < result.total_part_count(); ++part) {
        if (result.GetTestPartResult(part).skipped()) {
          reasons.insert(result.GetTestPartResult(part).message());
        }
      }
    }
  }
  return reasons;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  const int skipped = unit.skipped_test_count();
  if (status != 0 || skipped == 0) return status;
  std::fprintf(stderr, "%d of %d test(s) skipped, %d passed; why:\n", skipped,
               unit.test_to_run_count(), unit.successful_test_count());
  for (const std::string& reason : skip_reasons(unit)) {
    std::fprintf(stderr, "  %s\n", reason.empty() ? "(no reason given)" : reason.c_str());
  }
  const char* no_skip = std::getenv("CONSOLE_TESTS_NO_SKIP");
  if (no_skip != nullptr && std::string_view(no_skip) == "1") {
    std::fprintf(stderr, "CONSOLE_TESTS_NO_SKIP=1 counts a skipped test as a failure\n");
    return 1;
  }
  return test_support::kSkipStatus;
}
