// What --status makes of a link attempt, without a network: the diagnosis of a failure, the
// answers of a tool that does or does not speak the protocol, and texts cut for a row.
#include "shell/host_status.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "control/client.hpp"
#include "control/framing.hpp"
#include "shell/link_diagnosis.hpp"

namespace shell {
namespace {

using common::Json;

const std::string kRefused = "ssh: connect to host 127.0.0.1 port 22: Connection refused\n";

TEST(LinkDiagnosis, AWriteToAnEndedSshIsAClosedLinkNotTheToolsAnswer) {
  // ssh that ends at once can be gone before the request is written: the write then fails
  // with the closed pipe's text instead of the end of its output.
  for (const std::string& failure :
       {std::string(control::kClosedBeforeResponse), std::generic_category().message(EPIPE)}) {
    const auto finding = diagnose("game-a", kRefused, failure);
    ASSERT_TRUE(finding) << failure;
    EXPECT_EQ(finding->step, Step::kReach) << failure;
    EXPECT_EQ(finding->what, "nothing accepts connections at the host's SSH port");
  }
  // The tool's own error stays the tool's.
  const auto answered = diagnose("game-a", "", "No such page");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->step, Step::kSnapshot);
  EXPECT_EQ(answered->what, "gui-session answered with an error: No such page");
}

TEST(LinkDiagnosis, CutsShownTextOnlyBetweenWholeCharactersAndEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"abcdefgh", "abcdef…"},
      {"abc\x1b"
       "def",
       "abc…"},  // "\x1b" does not fit whole
      {"ab\x1b"
       "def",
       "ab\\x1b…"},
      {"a\xc3\xa9\xc3\xa9\xc3\xa9xyz", "a\xc3\xa9\xc3\xa9…"},  // é is two bytes
      {"abcdef", "abcdef"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(shown(text, 6), expected) << text;
}

LinkAttempt answered(Json snapshot, Json session) {
  return LinkAttempt{
      .answers = {std::move(snapshot), std::move(session)}, .failure = std::nullopt, .errors = ""};
}

TEST(HostStatus, ReadsTheSnapshotAndSessionOrSaysTheyAreNotTheProtocols) {
  const Json session = {{"host", {{"running", true}, {"applied_revision", 3}}},
                        {"menu", {{"base_revision", 3}}}};
  const HostStatus well = host_status_from("a", answered({{"content", "c1"}}, session));
  EXPECT_TRUE(well.reached);
  EXPECT_TRUE(well.running);
  EXPECT_TRUE(well.settings_applied);
  EXPECT_EQ(well.content, "c1");
  EXPECT_EQ(well.ui_release, std::nullopt) << "a tool that names no release offers none here";

  Json edited = session;
  edited["menu"]["base_revision"] = 4;
  EXPECT_FALSE(host_status_from("a", answered({{"content", "c1"}}, edited)).settings_applied);

  for (const Json& bad : {Json(7), Json{{"host", {{"running", "yes"}}}, {"menu", Json::object()}},
                          Json{{"host", {{"running", true}}}}}) {
    const HostStatus status = host_status_from("a", answered(Json::object(), bad));
    EXPECT_FALSE(status.reached) << bad;
    EXPECT_EQ(status.failed_step, "ask gui-session for its session");
    EXPECT_EQ(status.problem, "the answer is not a session response");
  }

  // The session request failing after a snapshot is the tool's failure, not the link's.
  const HostStatus session_failed = host_status_from(
      "a", LinkAttempt{.answers = {Json::object()}, .failure = "Session busy", .errors = ""});
  EXPECT_FALSE(session_failed.reached);
  EXPECT_EQ(session_failed.failed_step, "ask gui-session for its session");
  EXPECT_EQ(session_failed.problem, "gui-session answered with an error: Session busy");
}

}  // namespace
}  // namespace shell
