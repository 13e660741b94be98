// Link::Client over real pipes, with fake ssh programs standing in for ssh and gui-session.
#include "control/client.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "control/framing.hpp"
#include "control/slot.hpp"
#include "tests/support/fake_ssh.hpp"

namespace control {
namespace {

using namespace std::chrono_literals;
using test_support::FakeSsh;

// A failed start is reported here and returned as null, so callers check the pointer before using
// it. The 5 s default leaves slow machines room, and only the timeout test shortens it.
std::unique_ptr<Link::Client> start(const FakeSsh& fake, std::chrono::milliseconds timeout = 5s) {
  auto link = start_client_link(
      {.program = fake.program().string(), .host = "test-host", .reply_timeout = timeout});
  EXPECT_TRUE(link) << link.error();
  return link ? std::move(*link) : nullptr;
}

const Json kSnapshot = Json::parse(R"({"op":"snapshot"})");

TEST(ClientLink, ResponsesAsTheToolWritesThem) {
  struct Case {
    std::string reply;  // in fake_tool's escaped form
    Result<Json> expected;
  };
  // The response rules, one row each: a missing value reads as null, a CR before the newline is
  // tolerated, and "ok" must be the boolean true, so the string "true" is a failure. An error that
  // is not a string falls back to the generic text, and an empty line counts as invalid JSON, not
  // as the end of the stream.
  const std::vector<Case> cases = {
      {R"({"ok":true}\n)", Json(nullptr)},
      {R"({"ok":true,"value":[1,2]}\n)", Json::parse("[1,2]")},
      {R"({"ok":true,"value":3}\r\n)", Json(3)},
      {R"({"ok":"true","value":1}\n)", common::fail("Control request failed")},
      {R"({"ok":false,"error":"busy"}\n)", common::fail("busy")},
      {R"({"ok":false,"error":7}\n)", common::fail("Control request failed")},
      {R"([1]\n)", common::fail("Control request failed")},
      {R"({\n)", common::fail("Invalid control response")},
      {R"(\n)", common::fail("Invalid control response")},
      // Half a line, then the tool exits.
      {R"({"ok":tr)", common::fail("Control bridge closed before completing its response")},
      {"", common::fail("Control bridge closed before completing its response")},
  };
  // Each row needs its own fake and link, because a failed exchange leaves a link unusable.
  for (const auto& c : cases) {
    FakeSsh fake({"reply:" + c.reply});
    auto link = start(fake);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->request(Json::parse(R"({"op":"session","event":{"b":1,"a":2}})"), nullptr),
              c.expected)
        << c.reply;
    // The keys were given as b, a and arrive as a, b: the request is written compactly with sorted
    // keys, as one line ended by a newline.
    EXPECT_EQ(fake.requests(), "{\"event\":{\"a\":2,\"b\":1},\"op\":\"session\"}\n");
  }
}

TEST(ClientLink, SpawnsSshFromPathWithTheFixedCommandLine) {
  FakeSsh fake({R"(reply:{"ok":true}\n)"});
  // The default options are used below, so the fake is found only because its directory comes
  // first on PATH.
  test_support::ScopedPath path(test_support::ScopedPath::prepended(fake.bin_dir()));
  auto link = start_client_link();
  ASSERT_TRUE(link) << link.error();
  ASSERT_TRUE((*link)->request(kSnapshot, nullptr));
  // The remote command is expected as a single argument with its spaces inside, after the login
  // name and host.
  EXPECT_EQ(fake.arguments(),
            (std::vector<std::string>{
                "-T", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o",
                "ConnectTimeout=8", "-o", "ServerAliveInterval=5", "-o", "ServerAliveCountMax=2",
                "yrn@" + std::string(ClientOptions::default_host()),
                "sudo -n -H -u kollum -- /home/kollum/Vantelo/tools/gui-session"}));
  // The expected list is built from the same default host, so an empty one would match itself
  // there; this check rules that out.
  EXPECT_FALSE(ClientOptions::default_host().empty());
}

TEST(ClientLink, NoSshOnPathGivesTheSystemText) {
  test_support::TempDir empty;
  // PATH is replaced, not extended, so the program lookup ends in ENOENT and the start itself
  // fails, before there is a link.
  test_support::ScopedPath path(empty.path().string());
  auto link = start_client_link();
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error(),
            "Cannot start existing SSH client: " + std::generic_category().message(ENOENT));
}

TEST(ClientLink, TwoLinesInOneReadAnswerTwoRequests) {
  // Both lines answer the first request, and the silent step answers nothing. The second request
  // can succeed only from bytes kept after the first line; if those were dropped, it would run
  // into the 5 s timeout.
  FakeSsh fake({R"(reply:{"ok":true,"value":1}\n{"ok":true,"value":2}\n)", "silent"});
  auto link = start(fake);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->request(Json(10), nullptr), Json(1));
  EXPECT_EQ(link->request(Json(20), nullptr), Json(2));
  // The second line was still written; the tool logs it once it has read it.
  EXPECT_TRUE(test_support::eventually([&] { return fake.requests() == "10\n20\n"; }))
      << fake.requests();
}

TEST(ClientLink, AfterAFailedExchangeLaterRequestsWriteNothing) {
  FakeSsh fake({R"(reply:{"ok":false,"error":"busy"}\n)", "silent"});
  auto link = start(fake);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->request(Json(1), nullptr).error(), "busy");
  // An error reply ends the link even though the stream was intact, and the later requests get the
  // closed text instead of waiting out the silent step.
  EXPECT_EQ(link->request(Json(2), nullptr).error(), "SSH session closed");
  EXPECT_EQ(link->request(Json(3), nullptr).error(), "SSH session closed");
  EXPECT_EQ(fake.requests(), "1\n");
}

TEST(ClientLink, OversizedRequestIsRefusedAndTheLinkStaysUsable) {
  FakeSsh fake({"echo"});
  auto link = start(fake);
  ASSERT_TRUE(link);
  const Json longest(std::string(8'188, 'a'));  // 8,190 bytes of JSON text
  EXPECT_EQ(link->request(longest, nullptr), longest);
  // 8,189 letters and two quotes make 8,191 bytes, one more than the longest request accepted
  // above.
  EXPECT_EQ(link->request(Json(std::string(8'189, 'a')), nullptr).error(),
            "Control request exceeds limit");
  EXPECT_EQ(link->request(Json(5), nullptr), Json(5));
  // The log holds the longest request and the 5 only: the refused one was stopped before a byte of
  // it was written, which is why the stream still lines up.
  EXPECT_EQ(fake.requests(), "\"" + std::string(8'188, 'a') + "\"\n5\n");
}

TEST(ClientLink, ProgressOfALargeResponseComesFromTheWorker) {
  FakeSsh fake({"big:200000"});
  auto link = start(fake);
  ASSERT_TRUE(link);
  std::mutex mutex;
  std::vector<std::uint64_t> calls;
  std::vector<std::thread::id> threads;
  const Progress progress =
      std::make_shared<const std::function<void(std::uint64_t)>>([&](std::uint64_t count) {
        // The callback runs on another thread than the test body, so both vectors are guarded by
        // the mutex here and again when they are read.
        std::lock_guard lock(mutex);
        calls.push_back(count);
        threads.push_back(std::this_thread::get_id());
      });
  const auto value = link->request(Json(1), progress);
  ASSERT_TRUE(value) << value.error();
  // The 23 bytes fit {"ok":true,"value":""}, which is 22 characters, plus the newline.
  EXPECT_EQ(value->get<std::string>().size(), 200'000u - 23);  // the line minus its envelope
  std::lock_guard lock(mutex);
  // One call for each full 65,536 bytes: the third is at 196,608, and a fourth would need 262,144,
  // more than the 200,000 of this reply.
  EXPECT_EQ(calls, (std::vector<std::uint64_t>{65'536, 131'072, 196'608}));
  for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(ClientLink, AReplyOverItsLimitEndsTheRequestAndTheLink) {
  const std::string bound = std::to_string(kMaxReplyBytes);
  const std::string over = std::to_string(kMaxReplyBytes + 1);
  // The limit is inclusive: a reply of exactly kMaxReplyBytes passes, and one byte more fails on
  // the same link.
  FakeSsh fits({"big:" + bound, "big:" + over});
  auto link = start(fits);
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->request(Json(1), nullptr));
  EXPECT_EQ(link->request(Json(2), nullptr).error(), "Control response exceeds limit");
  EXPECT_EQ(link->request(Json(3), nullptr).error(), "SSH session closed");
  // The tool found its output closed in the middle of the line, and exited.
  EXPECT_TRUE(
      test_support::eventually([&] { return test_support::process_state(link->pid()) == 'Z'; }));
  // The second request was written before its reply proved too long; the third never left the
  // client.
  EXPECT_EQ(fits.requests(), "1\n2\n");
}

TEST(ClientLink, SshGetsItsThreeStreamsAndNoOtherDescriptor) {
  // Descriptors without close-on-exec, as libraries in the console's process leave them.
  const int inherited[] = {::open("/dev/urandom", O_RDONLY), ::open("/proc/meminfo", O_RDONLY)};
  // The descriptors above must be open before the child is started, or it would have nothing to
  // inherit and the test would prove nothing.
  FakeSsh fake({"echo"});
  auto link = start(fake);
  ASSERT_TRUE(link);
  ASSERT_EQ(link->request(Json(1), nullptr), Json(1));  // running, past its start
  std::vector<std::string> fds;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(link->pid()) + "/fd")) {
    fds.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(fds.begin(), fds.end());
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
  for (const int fd : inherited) ::close(fd);
}

TEST(ClientLink, UnansweredRequestTimesOutAndKillsTheChild) {
  for (const char* tool : {"silent", "stall"}) {
    FakeSsh fake({tool});
    auto link = start(fake, 300ms);
    ASSERT_TRUE(link);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(link->request(Json(1), nullptr).error(), "Existing SSH session timed out or closed");
    // The lower bound shows that the request waited its full 300 ms and did not fail early for
    // some other reason.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms);
    // Killed, and a zombie until the link is discarded.
    EXPECT_TRUE(test_support::eventually([&] {
      return test_support::process_state(link->pid()) == 'Z';
    })) << tool;
    // The pid is copied first, since the link that knows it is gone after the reset. Discarding
    // the link is what reaps the zombie.
    const pid_t pid = link->pid();
    link.reset();
    EXPECT_TRUE(test_support::child_reaped(pid)) << tool;
  }
}

TEST(ClientLink, DiscardKillsAndReapsARunningChild) {
  FakeSsh fake({"echo"});
  auto link = start(fake);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->request(Json(1), nullptr), Json(1));
  const pid_t pid = link->pid();
  // The child is still running after its answer, so its end below is the work of the discard and
  // not its own exit.
  EXPECT_NE(test_support::process_state(pid), 'Z');
  link.reset();
  EXPECT_TRUE(test_support::child_reaped(pid));
}

TEST(ClientLink, WriteToAnEndedChildFailsWithoutSigpipe) {
  // The tool exits at once; the worker's write meets a closed pipe. The process survives
  // and the request fails with the pipe's error or the end of the stream.
  FakeSsh fake({});
  auto link = start(fake);
  ASSERT_TRUE(link);
  // Gives the tool time to exit, so that the write usually meets a closed pipe; either error below
  // is accepted because the timing is not guaranteed.
  std::this_thread::sleep_for(100ms);
  // 8,000 letters stay under the request limit, so the failure has to come from the pipe and not
  // from the size check.
  const auto result = link->request(Json(std::string(8'000, 'a')), nullptr);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error() == std::generic_category().message(EPIPE) ||
              result.error() == "Control bridge closed before completing its response")
      << result.error();
}

}  // namespace
}  // namespace control
