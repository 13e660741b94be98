// The exit status of a test that skipped: tests/CMakeLists.txt gives it to CTest as every
// test's SKIP_RETURN_CODE, and the end-to-end scripts (e2e_lib.sh) and the demo hosts use the
// same number.
#pragma once

namespace test_support {

inline constexpr int kSkipStatus = 77;

}  // namespace test_support
