// The whole native update against a local HTTPS server with a test CA, releases signed by the
// real minisign tool, and the installer working on a copy of a test executable in a temporary
// directory.
#include "update/native_update.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "tests/update/release_fixture.hpp"

namespace update {
namespace {

using common::Json;
using test_support::HttpsServer;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

using Event = std::pair<std::string, Json>;

class NativeUpdateTest : public ::testing::Test {
 protected:
  // Members are built in declaration order and server_ and key_ take their paths from dir_, so
  // dir_ has to stay first; it is also destroyed last.
  TempDir dir_{"native-update-test"};
  HttpsServer server_{dir_.path()};
  update_test::MinisignKey key_{dir_.path() / "key"};
  const std::filesystem::path executable_ = dir_.path() / "app" / "console";
  // The installed program is the build that exits at once and the release is the one that stays
  // up, since a release must survive the startup check to count as launched.
  const std::string old_program_ = read_file(RELEASE_EXITS);
  const std::string new_program_ = read_file(RELEASE_STAYS);
  NativeUpdateSettings settings_;
  std::vector<Event> events_;
  int exits_ = 0;

  // TransferFailuresReject also calls this before each of its cases, so it rebuilds the settings
  // from scratch and rewrites the executable. Recorded events, the exit count and the server's
  // routes carry over.
  void SetUp() override {
    std::filesystem::create_directories(executable_.parent_path());
    write_file(executable_, old_program_, 0755);
    settings_ = {};
    settings_.updater.public_key = key_.public_key();
    settings_.updater.current_version = "0.1.0";
    settings_.updater.ca_file = server_.ca_file();
    settings_.install.executable = executable_;
  }

  // Signs the bytes (as version 0.2.0 unless the trusted comment says otherwise) and serves
  // them at `path`.
  std::string publish(const std::string& path, const std::string& bytes, bool content_length = true,
                      const std::string& trusted_comment = update_test::comment_for("0.2.0")) {
    const auto file = dir_.path() / ("signed" + std::to_string(published_++));
    write_file(file, bytes);
    server_.route(path, HttpsServer::reply(200, bytes, content_length));
    return key_.sign(file, trusted_comment);
  }

  // The feed always sits at /feed.json, so a test that offers twice relies on the later offer
  // taking the place of the earlier one.
  void offer(std::string_view version, const std::string& url, const std::string& signature) {
    server_.route("/feed.json",
                  HttpsServer::reply(200, update_test::feed_for(version, url, signature).dump()));
  }

  common::Result<std::string> run(const Json& reply) {
    return native_update([&] { return common::Result<Json>(reply); }, settings_,
                         [&](std::string_view event, const Json& payload) {
                           events_.emplace_back(std::string(event), payload);
                         },
                         [&] { ++exits_; });
  }
  common::Result<std::string> run() { return run(Json{{"endpoint", server_.url("/feed.json")}}); }

  std::vector<std::string> requested_paths() const {
    std::vector<std::string> paths;
    for (const auto& request : server_.requests()) paths.push_back(request.path);
    return paths;
  }

  // Only the old program at the executable's path: no previous copy, no staged file.
  void expect_disk_unchanged() {
    // Compares with the program SetUp installed, so this check does not suit a test that puts
    // other bytes at the executable's path.
    EXPECT_EQ(read_file(executable_), old_program_);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(executable_.parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    // The whole listing is compared, so a leftover ".started" marker, the sign that a release was
    // run, fails here too.
    EXPECT_EQ(names, std::vector<std::string>{"console"});
  }

  int published_ = 0;
};

common::Result<std::string> failure(std::string_view text) {
  return common::fail(std::string(text));
}

// The process id the started release program wrote, once it is there.
pid_t started_program(const std::filesystem::path& executable) {
  // The release program derives the same name from /proc/self/exe, so the marker appears here only
  // if it was started from the executable's final path.
  const auto marker = executable.string() + ".started";
  // Stays 0 if no marker turns up, which callers must check before using it.
  pid_t pid = 0;
  test_support::eventually([&] {
    if (!std::filesystem::exists(marker)) return false;
    pid = std::stoi(read_file(marker));
    return pid > 0;
  });
  return pid;
}

TEST_F(NativeUpdateTest, ASignedNewerReleaseReplacesTheExecutableAndStarts) {
  const auto signature = publish("/release.bin", new_program_);
  // The feed's address redirects; redirects to HTTPS are followed.
  server_.route("/download", HttpsServer::redirect("/release.bin"));
  offer("0.2.0", server_.url("/download"), signature);

  EXPECT_EQ(run(), std::string(kUpdateLaunched));
  EXPECT_EQ(exits_, 1);
  const pid_t pid = started_program(executable_);
  ASSERT_GT(pid, 0) << "the new program did not start";
  ::kill(pid, SIGKILL);
  EXPECT_EQ(read_file(executable_), new_program_);
  EXPECT_EQ(read_file(previous_path(executable_)), old_program_);
  EXPECT_EQ(std::filesystem::status(executable_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0755));
  EXPECT_FALSE(std::filesystem::exists(staged_path(executable_, ::getpid())));

  // Progress: every chunk, with the announced length as the total.
  ASSERT_FALSE(events_.empty());
  std::uint64_t last = 0;
  for (const auto& [name, payload] : events_) {
    EXPECT_EQ(name, "update-progress");
    EXPECT_EQ(payload["phase"], "downloading");
    EXPECT_EQ(payload["total"], Json(new_program_.size()));
    EXPECT_GT(payload["received"].get<std::uint64_t>(), last);
    last = payload["received"].get<std::uint64_t>();
  }
  EXPECT_EQ(last, new_program_.size());

  const auto requests = server_.requests();
  ASSERT_EQ(requested_paths(),
            (std::vector<std::string>{"/feed.json", "/download", "/release.bin"}));
  EXPECT_EQ(requests[2].headers.at("accept"), "application/octet-stream");
}

TEST_F(NativeUpdateTest, NothingNewerMeansNoDownload) {
  const auto signature = publish("/release.bin", new_program_);
  // Against the current 0.1.0 these are equal, older, a pre-release that ranks below its release,
  // and equal again once the "v" and the build metadata are disregarded.
  for (const char* version : {"0.1.0", "0.0.9", "0.1.0-rc.1", "v0.1.0+rebuild"}) {
    offer(version, server_.url("/release.bin"), signature);
    EXPECT_EQ(run(), std::string(kApplicationCurrent)) << version;
  }
  EXPECT_EQ(requested_paths(), std::vector<std::string>(4, "/feed.json"));
  EXPECT_TRUE(events_.empty());
  expect_disk_unchanged();
}

TEST_F(NativeUpdateTest, ASignedScriptWithoutContentLengthIsRefusedAndNothingIsWritten) {
  const std::string script = "#!/bin/sh\necho replaced\n";
  // The signature is genuine, so only the content can be the reason for the refusal.
  offer("0.2.0", server_.url("/release.sh"),
        publish("/release.sh", script, /*content_length=*/false));

  EXPECT_EQ(run(), failure(kNotAnElfRelease));
  ASSERT_FALSE(events_.empty());
  for (const auto& [name, payload] : events_) EXPECT_EQ(payload["total"], Json(nullptr));
  // The last event reports all 24 bytes: the script was downloaded in full before it was turned
  // down.
  EXPECT_EQ(events_.back().second["received"], Json(script.size()));
  expect_disk_unchanged();
  EXPECT_EQ(exits_, 0);
}

TEST_F(NativeUpdateTest, SignaturesThatDoNotFitAreRefused) {
  update_test::MinisignKey other_key(dir_.path() / "other");
  const auto file = dir_.path() / "stranger";
  write_file(file, new_program_);
  publish("/release.bin", new_program_);
  const auto tampered = publish("/tampered.bin", new_program_ + "!");

  offer("0.2.0", server_.url("/release.bin"), tampered);
  EXPECT_EQ(run(), failure(kSignatureMismatch));
  offer("0.2.0", server_.url("/release.bin"),
        other_key.sign(file, update_test::comment_for("0.2.0")));
  EXPECT_EQ(run(), failure(kKeyIdMismatch));
  offer("0.2.0", server_.url("/release.bin"), "bm90IGEgc2lnbmF0dXJl");
  EXPECT_EQ(run(), failure(kInvalidSignature));
  expect_disk_unchanged();
}

TEST_F(NativeUpdateTest, AReleaseIsTakenOnlyForTheVersionItsSignatureNames) {
  // This console is 0.2.0; 0.1.0 is an older build, signed in its day with the same key.
  settings_.updater.current_version = "0.2.0";
  struct Case {
    std::string name;
    std::string offered;          // the feed's "version"
    std::string trusted_comment;  // of the signature
    std::string error;
  };
  const std::string unversioned =
      "The release signature names no version: its trusted comment must read "
      "\"vantelo-console <version>\"";
  const std::vector<Case> cases = {
      {"an old build offered as newer", "0.3.0", update_test::comment_for("0.1.0"),
       "Release signature is for version 0.1.0, the feed offers 0.3.0"},
      {"the version spelt otherwise", "v0.3.0", update_test::comment_for("0.3.0"),
       "Release signature is for version 0.3.0, the feed offers v0.3.0"},
      {"minisign's own trusted comment", "0.3.0", "", unversioned},
      {"another program's release", "0.3.0", "other-console 0.3.0", unversioned},
  };
  for (const Case& c : cases) {
    offer(c.offered, server_.url("/release.bin"),
          publish("/release.bin", new_program_, true, c.trusted_comment));
    EXPECT_EQ(run(), failure(c.error)) << c.name;
  }
  // Refused on the signature alone: the release itself was never fetched.
  EXPECT_EQ(requested_paths(), std::vector<std::string>(cases.size(), "/feed.json"));
  EXPECT_TRUE(events_.empty());
  expect_disk_unchanged();
  EXPECT_EQ(exits_, 0);
}

TEST_F(NativeUpdateTest, ADownloadTakesAsLongAsItsBytesKeepComing) {
  // The product's limits, and a release that arrives a piece a second for longer in all than
  // the feed request may take: never a pause as long as the stall limit.
  ASSERT_EQ(settings_.updater.stall_timeout, kStallTimeout);
  ASSERT_EQ(settings_.updater.feed_timeout, kFeedTimeout);
  constexpr auto kPace = std::chrono::seconds(1);
  const std::size_t piece = new_program_.size() / 32;
  const std::size_t pieces = (new_program_.size() + piece - 1) / piece;
  ASSERT_GT((pieces - 1) * kPace, kFeedTimeout);
  ASSERT_LT(kPace, kStallTimeout);
  offer("0.2.0", server_.url("/release.bin"), publish("/release.bin", new_program_));
  server_.route("/release.bin", HttpsServer::paced(new_program_, piece, kPace));

  EXPECT_EQ(run(), std::string(kUpdateLaunched));
  const pid_t pid = started_program(executable_);
  ASSERT_GT(pid, 0) << "the new program did not start";
  ::kill(pid, SIGKILL);
  EXPECT_EQ(read_file(executable_), new_program_);
  EXPECT_EQ(events_.size(), pieces);
  EXPECT_EQ(events_.back().second["received"], Json(new_program_.size()));
}

TEST_F(NativeUpdateTest, TransferFailuresReject) {
  const auto signature = publish("/release.bin", new_program_);
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string error;  // the whole text, or its start when it ends with "…"
  };
  const std::string http_target = "http://127.0.0.1:1/release.bin";
  const std::vector<Case> cases = {
      {"missing release", [&] { offer("0.2.0", server_.url("/gone.bin"), signature); },
       "Download request failed with status: 404"},
      {"feed error", [&] { server_.route("/feed.json", HttpsServer::reply(500, "down")); },
       "Release feed request failed with status: 500"},
      {"feed not JSON", [&] { server_.route("/feed.json", HttpsServer::reply(200, "<html>")); },
       "Invalid release feed: not a JSON object"},
      {"plain HTTP download", [&] { offer("0.2.0", http_target, signature); },
       "The release feed's download address is not an HTTPS URL"},
      // Not followed: the redirect itself is the answer.
      {"redirect to plain HTTP",
       [&] {
         server_.route("/to-http", HttpsServer::redirect(http_target));
         offer("0.2.0", server_.url("/to-http"), signature);
       },
       "Download request failed with status: 302"},
      {"endless stream",
       [&] {
         settings_.updater.max_release_bytes = 1 << 20;
         server_.route("/endless",
                       HttpsServer::reply(200, std::string(65'536, 'x'), false, 1'000'000));
         offer("0.2.0", server_.url("/endless"), signature);
       },
       "Release download is larger than the limit of 1048576 bytes"},
      {"announced too large",
       [&] {
         settings_.updater.max_release_bytes = 1 << 20;
         server_.route("/large", HttpsServer::reply(200, std::string(65'536, 'x'), true, 17));
         offer("0.2.0", server_.url("/large"), signature);
       },
       "Release download is larger than the limit of 1048576 bytes"},
      // A download fails when no byte came for the stall limit, wherever it stopped.
      {"download stalls halfway",
       [&] {
         settings_.updater.stall_timeout = std::chrono::seconds(1);
         offer("0.2.0", server_.url("/release.bin"), signature);
         server_.route("/release.bin",
                       HttpsServer::stalling(new_program_, new_program_.size() / 2));
       },
       "Release download failed: Operation too slow…"},
      {"download stalls before its body",
       [&] {
         settings_.updater.stall_timeout = std::chrono::seconds(1);
         offer("0.2.0", server_.url("/release.bin"), signature);
         server_.route("/release.bin", HttpsServer::stalling(new_program_, 0));
       },
       "Release download failed: Operation too slow…"},
      // The feed request keeps a limit on its whole length, however steadily it arrives.
      {"slow feed",
       [&] {
         settings_.updater.feed_timeout = std::chrono::milliseconds(500);
         const auto feed = update_test::feed_for("0.2.0", server_.url("/release.bin"), signature);
         server_.route("/feed.json",
                       HttpsServer::paced(feed.dump(), 64, std::chrono::milliseconds(100)));
       },
       "Release feed request failed: Operation timed out…"},
      {"untrusted certificate",
       [&] {
         offer("0.2.0", server_.url("/release.bin"), signature);
         settings_.updater.ca_file.clear();  // the system's store does not know the test CA
       },
       "Release feed request failed: …"},
      {"no release key", [&] { settings_.updater.public_key.clear(); }, std::string(kNoReleaseKey)},
  };
  for (const Case& c : cases) {
    SetUp();
    c.arrange();
    const auto result = run();
    ASSERT_FALSE(result) << c.name;
    if (c.error.ends_with("…")) {
      EXPECT_TRUE(result.error().starts_with(c.error.substr(0, c.error.size() - 3)))
          << c.name << ": " << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
    expect_disk_unchanged();
  }
  EXPECT_EQ(exits_, 0);
}

TEST_F(NativeUpdateTest, ANewProgramThatExitsAtOnceIsRolledBack) {
  const std::string broken = read_file(RELEASE_EXITS) + std::string(16, '\0');  // another build
  offer("0.2.0", server_.url("/release.bin"), publish("/release.bin", broken));
  // Replaces what SetUp installed: the program to be restored has to differ from the broken
  // release, or the rollback would not show.
  write_file(executable_, new_program_, 0755);  // the working program, this time
  const auto started = std::chrono::steady_clock::now();

  EXPECT_EQ(run(), failure(kExitedDuringStartup));
  // A lower bound only, as the time also includes the download; it shows that the success of a
  // launch is not decided before the delay is over.
  EXPECT_GE(std::chrono::steady_clock::now() - started, kStartupCheckDelay);
  EXPECT_EQ(read_file(executable_), new_program_);
  EXPECT_FALSE(std::filesystem::exists(previous_path(executable_)));
  EXPECT_FALSE(std::filesystem::exists(staged_path(executable_, ::getpid())));
  EXPECT_EQ(exits_, 0);
}

TEST_F(NativeUpdateTest, TheRunningProgramReplacesItselfAndExitsWithStatusZero) {
  // A copy of a small program that runs this very updater on its own executable: first a
  // broken release, rolled back, then a working one.
  const auto running = dir_.path() / "running" / "console";
  std::filesystem::create_directories(running.parent_path());
  const std::string updating_app = read_file(UPDATING_APP);
  write_file(running, updating_app, 0755);
  const std::string broken = old_program_ + std::string(16, '\0');
  server_.route("/broken.json",
                HttpsServer::reply(200, update_test::feed_for("0.2.0", server_.url("/broken.bin"),
                                                              publish("/broken.bin", broken))
                                            .dump()));
  offer("0.2.0", server_.url("/release.bin"), publish("/release.bin", new_program_));

  const auto output =
      test_support::run_program({running.string(), server_.ca_file().string(), key_.public_key(),
                                 server_.url("/broken.json"), server_.url("/feed.json")});
  EXPECT_EQ(output.exit_code, 0) << output.output;
  EXPECT_EQ(output.output, "Updated application exited during startup\nNative update launched\n");
  const pid_t pid = started_program(running);
  ASSERT_GT(pid, 0) << "the new program did not start";
  ::kill(pid, SIGKILL);
  EXPECT_EQ(read_file(running), new_program_);
  EXPECT_EQ(read_file(previous_path(running)), updating_app);
}

}  // namespace
}  // namespace update
