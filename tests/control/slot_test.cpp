// The link slot: empty, replaced, cleared and poisoned, with real Link::Client links. A link
// the slot gives up is discarded on a pool thread, so its child is reaped a moment later.
#include "control/slot.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "control/client.hpp"
#include "tests/support/fake_ssh.hpp"
#include "tools/local_sshd/process.hpp"

namespace control {
namespace {

using test_support::child_reaped;
using test_support::eventually;
using test_support::FakeSsh;

// A failed start is recorded here and handed back as null. EXPECT_TRUE lets the test run on, so
// callers that read the pid assert on the pointer first.
std::unique_ptr<Link::Client> echo_link(const FakeSsh& fake) {
  auto link = start_client_link({.program = fake.program().string(), .host = "test-host"});
  EXPECT_TRUE(link) << link.error();
  return link ? std::move(*link) : nullptr;
}

TEST(LinkSlot, EmptySlot) {
  LinkSlot slot;
  EXPECT_EQ(slot.request(Json(1)).error(), "Not connected");
  // Clearing an empty slot counts as success, and the request after it gets the same text as the
  // one before.
  EXPECT_TRUE(slot.clear());
  EXPECT_EQ(slot.request(Json(1)).error(), "Not connected");
}

TEST(LinkSlot, InstallReplacesAndClearDiscards) {
  FakeSsh fake({"echo"});
  LinkSlot slot;
  auto first = echo_link(fake);
  ASSERT_TRUE(first);
  // Installing moves the link away and leaves this pointer null, so the pid is read beforehand;
  // the reaping check below goes by it.
  const pid_t first_pid = first->pid();
  ASSERT_TRUE(slot.install(std::move(first)));
  EXPECT_EQ(slot.request(Json(1)), Json(1));

  auto second = echo_link(fake);
  ASSERT_TRUE(second);
  const pid_t second_pid = second->pid();
  ASSERT_TRUE(slot.install(std::move(second)));
  EXPECT_TRUE(eventually([&] { return child_reaped(first_pid); }));
  // State Z is a zombie, so this shows that dropping the first link did not end the second one's
  // child.
  EXPECT_NE(test_support::process_state(second_pid), 'Z');
  EXPECT_EQ(slot.request(Json(2)), Json(2));

  ASSERT_TRUE(slot.clear());
  EXPECT_TRUE(eventually([&] { return child_reaped(second_pid); }));
  EXPECT_EQ(slot.request(Json(3)).error(), "Not connected");
}

TEST(LinkSlot, FailedRequestLeavesTheLinkInPlace) {
  // The host refuses the first request and the second ends without a reply. Neither error is "Not
  // connected", which a slot emptied by the first failure would answer.
  FakeSsh fake({R"(reply:{"ok":false,"error":"busy"}\n)", "silent"});
  LinkSlot slot;
  ASSERT_TRUE(slot.install(echo_link(fake)));
  EXPECT_EQ(slot.request(Json(1)).error(), "busy");
  EXPECT_EQ(slot.request(Json(2)).error(), "SSH session closed");
}

TEST(LinkSlot, AnExceptionUnderTheLockPoisonsEveryOperation) {
  FakeSsh fake({"echo"});
  LinkSlot slot;
  ASSERT_TRUE(slot.install(echo_link(fake)));
  // The exception passes through to the caller, and from then on request, clear and install all
  // answer with the lock error, although the link itself was working.
  EXPECT_THROW(slot.with_lock([](std::unique_ptr<Link>&) -> Status {
    throw std::runtime_error("fault while holding the lock");
  }),
               std::runtime_error);

  EXPECT_EQ(slot.request(Json(1)).error(), "Connection lock failed");
  EXPECT_EQ(slot.clear().error(), "Connection lock failed");
  auto refused = echo_link(fake);
  ASSERT_TRUE(refused);
  const pid_t refused_pid = refused->pid();
  EXPECT_EQ(slot.install(std::move(refused)).error(), "Connection lock failed");
  EXPECT_TRUE(eventually([&] { return child_reaped(refused_pid); }));  // the new one discarded
  EXPECT_EQ(slot.request(Json(1)).error(), "Connection lock failed");
}

}  // namespace
}  // namespace control
