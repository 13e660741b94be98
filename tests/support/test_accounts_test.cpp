// The shared test accounts: one random password while any process uses them, locked when the
// last user leaves or, after a killed run, by lock-if-idle. This program never uses the
// accounts itself; `test-accounts hold` children come and go instead.
#include "tools/local_sshd/test_accounts.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "tests/support/ssh_test.hpp"
#include "tools/local_sshd/process.hpp"

namespace test_support {
namespace {

class TestAccounts : public SshServerTest {
 protected:
  void SetUp() override {
    SshServerTest::SetUp();
    if (IsSkipped()) return;
    // Another run on this machine may be using them; what this test can see then differs.
    run_checked({TEST_ACCOUNTS_PROGRAM, "lock-if-idle"});
    if (!account_locked("yrn")) GTEST_SKIP() << "another test run is using the test accounts";
  }

  // Holders still running when a test ends are killed; lock what they leave.
  void TearDown() override {
    if (!IsSkipped()) run_checked({TEST_ACCOUNTS_PROGRAM, "lock-if-idle"});
  }

  // A process using the accounts until it is released.
  static std::unique_ptr<Child> holder() {
    auto child = std::make_unique<Child>(std::vector<std::string>{TEST_ACCOUNTS_PROGRAM, "hold"},
                                         SpawnOptions{.input = Stream::kPipe});
    EXPECT_EQ(child->read_line(), "ready\n");
    return child;
  }

  static std::string password() {
    return read_file(std::string(kTestAccountsStateDir) + "/password");
  }

  static bool both_locked() { return account_locked("yrn") && account_locked("kollum"); }
};

TEST_F(TestAccounts, SharedWhileUsedAndLockedWhenTheLastUserLeaves) {
  auto first = holder();
  EXPECT_FALSE(account_locked("yrn"));
  EXPECT_FALSE(account_locked("kollum"));
  const std::string shared = password();
  EXPECT_EQ(shared.size(), 24u);

  auto second = holder();
  EXPECT_EQ(password(), shared) << "a second user must not change the password under the first";

  first->close_input();
  EXPECT_EQ(first->wait(), 0);
  EXPECT_FALSE(both_locked()) << "locked while another process still uses them";

  second->close_input();
  EXPECT_EQ(second->wait(), 0);
  EXPECT_TRUE(both_locked());
  EXPECT_EQ(password(), "") << "the password file outlives the run";

  auto next = holder();
  EXPECT_FALSE(account_locked("yrn"));
  EXPECT_NE(password(), shared) << "each run has its own password";
}

TEST_F(TestAccounts, AKilledLastUserLeavesThemForLockIfIdle) {
  auto killed = holder();
  killed->kill();
  EXPECT_FALSE(account_locked("yrn"));
  run_checked({TEST_ACCOUNTS_PROGRAM, "lock-if-idle"});
  EXPECT_TRUE(both_locked());
}

TEST_F(TestAccounts, LockIfIdleLeavesThemToAUser) {
  auto user = holder();
  run_checked({TEST_ACCOUNTS_PROGRAM, "lock-if-idle"});
  EXPECT_FALSE(account_locked("yrn"));
  EXPECT_FALSE(password().empty());
}

}  // namespace
}  // namespace test_support
