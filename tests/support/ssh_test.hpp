// Base of gtest fixtures that need the test sshd: they skip where it cannot run (not root).
#pragma once

#include <gtest/gtest.h>

#include "tools/local_sshd/ssh_server.hpp"

namespace test_support {

class SshServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = SshServer::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  }
};

}  // namespace test_support
