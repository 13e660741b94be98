// native_update as the page reaches it: the feed query over the link slot, the updater that
// start-up registered, events to the main window and the request to exit.
#include <gtest/gtest.h>

#include <csignal>

#include "shell/commands.hpp"
#include "tests/shell/harness.hpp"
#include "tests/uisync/pipe_link.hpp"
#include "tests/update/release_fixture.hpp"

namespace shell {
namespace {

using common::Json;
using testing::Bridge;

// Each Bridge gets its own table with this one command registered, so whatever the window records
// comes from native_update.
CommandTable update_table() {
  CommandTable table;
  register_native_update_command(table);
  return table;
}

// The tests compare a whole Result with this, so the error text must match exactly, and a success
// carrying the same text would not pass.
common::Result<Json> failure(std::string_view text) { return common::fail(std::string(text)); }

TEST(NativeUpdateCommand, TheHostsFeedReplyIsCheckedBeforeAnyDownload) {
  // Each row pairs the host's raw reply line with the full outcome of the call. A null value is a
  // success whose value is a message, not an error. A bare string, a wrong key and a number under
  // "endpoint" all give the same shape error; a well-formed string then meets the URL checks,
  // where plain HTTP, a user name or a password alone is enough to refuse it.
  const std::vector<std::pair<std::string, common::Result<Json>>> cases = {
      {uisync_test::ok_line(nullptr), Json("No native release feed configured")},
      {uisync_test::ok_line({{"endpoint", 5}}), failure("Invalid native release feed")},
      {uisync_test::ok_line("https://releases.example/feed.json"),
       failure("Invalid native release feed")},
      {uisync_test::ok_line({{"feed", "https://releases.example/feed.json"}}),
       failure("Invalid native release feed")},
      {uisync_test::ok_line({{"endpoint", "http://releases.example/feed.json"}}),
       failure("Native releases require credential-free HTTPS URLs")},
      {uisync_test::ok_line({{"endpoint", "https://yrn@releases.example/feed.json"}}),
       failure("Native releases require credential-free HTTPS URLs")},
      {uisync_test::ok_line({{"endpoint", "https://:pw@releases.example/feed.json"}}),
       failure("Native releases require credential-free HTTPS URLs")},
      {uisync_test::ok_line({{"endpoint", "not a url"}}), failure("Invalid native release URL")},
      {R"({"ok":false,"error":"Feed unavailable"})"
       "\n",
       failure("Feed unavailable")},
      // A build without a release key gets this far and no further.
      {uisync_test::ok_line({{"endpoint", "https://127.0.0.1:1/feed.json"}}),
       failure(update::kNoReleaseKey)},
  };
  for (const auto& [line, expected] : cases) {
    // A new Bridge for each row keeps the requests, events and exits of one row out of the next.
    // The settings are left at their defaults, so no public key is set.
    Bridge bridge(update_table(), AppState::create(),
                  std::make_shared<const update::NativeUpdateSettings>());
    auto link = std::make_unique<uisync_test::PipeLink>([&](const Json&) { return line; });
    // The slot takes ownership of the link on the next line, so the raw pointer is taken first; it
    // is used while the bridge still holds the link.
    auto* host = link.get();
    ASSERT_TRUE(bridge.state().link->install(std::move(link)));
    EXPECT_EQ(bridge.call("native_update"), expected) << line;
    // Exactly one query, with no other fields: a bad reply is not asked for again.
    EXPECT_EQ(host->requests(), std::vector<Json>{Json({{"op", "native_feed"}})});
    // No progress event and no exit show that the call ended before a download was reported.
    EXPECT_TRUE(bridge.window().events.empty());
    EXPECT_EQ(bridge.window().exits, 0);
  }

  // With no link in the slot the command fails with the link's error instead of reaching the
  // updater.
  Bridge unconnected(update_table(), AppState::create(),
                     std::make_shared<const update::NativeUpdateSettings>());
  EXPECT_EQ(unconnected.call("native_update"), failure("Not connected"));
}

TEST(NativeUpdateCommand, ASuccessfulUpdateAsksTheApplicationToExit) {
  test_support::TempDir dir("native-update-command");
  test_support::HttpsServer server(dir.path());
  update_test::MinisignKey key(dir.path() / "key");
  const auto executable = dir.path() / "console";
  // The installed program is a different binary from the release and must have the executable bit,
  // as the update puts a runnable file at this path.
  test_support::write_file(executable, test_support::read_file(RELEASE_EXITS), 0755);
  const std::string release = test_support::read_file(RELEASE_STAYS);
  test_support::write_file(dir.path() / "release.bin", release);
  using test_support::HttpsServer;
  server.route("/release.bin", HttpsServer::reply(200, release));
  // The signature covers the same bytes that the server hands out, and its comment names the same
  // version as the feed.
  const std::string signature =
      key.sign(dir.path() / "release.bin", update_test::comment_for("0.2.0"));
  server.route(
      "/feed.json",
      HttpsServer::reply(
          200, update_test::feed_for("0.2.0", server.url("/release.bin"), signature).dump()));

  auto updater = std::make_shared<update::NativeUpdateSettings>();
  // The key matches the one that signed the release, the current version is below the 0.2.0 on
  // offer, and the CA file lets the updater accept the test server's certificate.
  updater->updater.public_key = key.public_key();
  updater->updater.current_version = "0.1.0";
  updater->updater.ca_file = server.ca_file();
  updater->install.executable = executable;
  Bridge bridge(update_table(), AppState::create(), updater);
  // The reply reads the server by reference, which works because the server is declared before the
  // bridge and so outlives it.
  ASSERT_TRUE(
      bridge.state().link->install(std::make_unique<uisync_test::PipeLink>([&](const Json&) {
        return uisync_test::ok_line({{"endpoint", server.url("/feed.json")}});
      })));

  EXPECT_EQ(bridge.call("native_update"), Json("Native update launched"));
  const auto marker = executable.string() + ".started";
  // The launched program starts in its own time, so the test waits for its marker. The marker
  // holds a process id, used to end the program, which would otherwise outlive the test.
  ASSERT_TRUE(test_support::eventually([&] { return std::filesystem::exists(marker); }));
  ::kill(std::stoi(test_support::read_file(marker)), SIGKILL);

  std::lock_guard lock(bridge.window().mutex_);
  EXPECT_EQ(bridge.window().exits, 1);
  // The page has the answer before the console is asked to quit: a quit queued first ends the
  // event loop with the page's message unanswered.
  EXPECT_EQ(bridge.window().answers_and_exits, (std::vector<std::string>{"answer", "exit"}));
  // This must stop the test when it fails, because back() on an empty vector is undefined.
  ASSERT_FALSE(bridge.window().events.empty());
  EXPECT_EQ(
      bridge.window().events.back(),
      (std::pair<std::string, Json>{
          "update-progress",
          {{"phase", "downloading"}, {"received", release.size()}, {"total", release.size()}}}));
}

}  // namespace
}  // namespace shell
