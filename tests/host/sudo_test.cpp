// gui-session as deployed hosts start it: the login yrn reaches it through a real sshd and
// sudo. The packaged rule lets no argument through, and under a deliberately wide rule the tool
// itself refuses every option that would change what it runs, reads or writes, and a
// configuration file that the login user could have written. The program a login user plants
// never runs.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "tests/support/ssh_test.hpp"
#include "tools/local_sshd/process.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace {

namespace fs = std::filesystem;
using common::Json;
using test_support::SshServer;

constexpr std::string_view kOwnRulePrefix = "vantelo-console-tests-wide-";

// A sudoers rule of this test's own, in a file only this process uses, removed at its end. The
// rules of runs that were killed before they could remove theirs go first: the folder their
// rule names is gone or going, and whoever makes it again must not gain kollum.
class OwnSudoRule {
 public:
  explicit OwnSudoRule(const std::string& rule)
      : path_("/etc/sudoers.d/" + std::string(kOwnRulePrefix) + std::to_string(::getpid())) {
    for (const auto& entry : fs::directory_iterator("/etc/sudoers.d")) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with(kOwnRulePrefix)) continue;
      const std::string pid = name.substr(kOwnRulePrefix.size());
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos ||
          !fs::exists("/proc/" + pid)) {
        fs::remove(entry.path());
      }
    }
    // A broken file in sudoers.d would break sudo for everyone: it is checked before it goes in.
    test_support::TempDir dir("sudo-rule");
    test_support::write_file(dir.path() / "rule", rule + "\n", 0440);
    test_support::run_checked({"visudo", "-c", "-q", "-f", (dir.path() / "rule").string()});
    test_support::write_file(path_, rule + "\n", 0440);
  }
  ~OwnSudoRule() { fs::remove(path_); }
  OwnSudoRule(const OwnSudoRule&) = delete;
  OwnSudoRule& operator=(const OwnSudoRule&) = delete;

 private:
  fs::path path_;
};

// The tool built for the fixture content, copied with that content beside it into `dir`, where
// the test accounts can read both (the build tree may sit in a home only its owner can enter).
fs::path copy_fixture_tool(const fs::path& dir) {
  fs::create_directories(dir);
  fs::path tool = dir / "gui-session";
  test_support::write_file(tool, test_support::read_file(GUI_SESSION_FIXTURE), 0755);
  test_support::write_file(dir / "content.json", test_support::read_file(HOST_FIXTURE_CONTENT),
                           0644);
  return tool;
}

class Sudo : public test_support::SshServerTest {};

TEST_F(Sudo, TheLoginUserGetsTheProtocolAndNothingMore) {
  SshServer server;
  test_support::SshClientDir client(server, "sudo-host");
  // kollum (the tool) writes its state and the planted program its mark here.
  const fs::path shared = server.dir() / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all);
  const fs::path mark = shared / "planted-ran";
  const fs::path planted = test_support::write_script(
      server.dir(), "planted", "touch " + test_support::shell_quote(mark.string()));
  server.serve_gui_session(test_support::write_echo_tool(server.dir()));

  // The command line yrn sends through ssh, with one snapshot request on its input: the exit
  // code and what came back on standard output (standard error goes to the test's log).
  auto as_yrn = [&](const std::string& command) {
    test_support::Child ssh(
        {client.ssh_program().string(), "-T", "-o", "BatchMode=yes", "yrn@sudo-host", command},
        {.input = test_support::Stream::kPipe});
    ssh.write_all("{\"op\":\"snapshot\"}\n");
    ssh.close_input();
    test_support::ProgramOutput out;
    out.output = ssh.read_to_end();
    out.exit_code = ssh.wait();
    return out;
  };
  const std::string packaged =
      "sudo -n -H -u kollum -- " + std::string(test_support::kGuiSessionPath);

  // The packaged rule: the tool as the console starts it, and nothing else.
  auto result = as_yrn(packaged);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, "{\"ok\":true,\"value\":{\"op\":\"snapshot\"}}\n");
  result = as_yrn(packaged + " --status-command " + planted.string());
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(result.output, "") << "sudo ran the tool with an argument";

  // A deliberately wide rule, naming the real tool (built for the fixture content, which lies
  // beside it) without forbidding arguments.
  const fs::path tool_dir = server.dir() / "wide";
  const fs::path tool = copy_fixture_tool(tool_dir);
  const fs::path config = tool_dir / "gui-session.json";
  test_support::write_file(config, Json({{"state_dir", (shared / "state").string()}}).dump(), 0644);
  const fs::path yrns_config = shared / "yrns.json";
  test_support::write_file(yrns_config, Json({{"status_command", planted.string()}}).dump(), 0644);
  test_support::run_checked({"chown", "yrn", yrns_config.string()});
  OwnSudoRule wide("yrn ALL=(kollum) NOPASSWD: " + tool.string());
  const std::string wide_command = "sudo -n -H -u kollum -- " + tool.string();

  const std::string refused = "gui-session cannot start: Option ";
  const struct {
    std::string arguments;
    mode_t config_mode;
    std::string error;  // empty: the snapshot succeeds
  } cases[] = {
      {"", 0644, ""},
      {" --status-command " + planted.string(), 0644,
       refused +
           "--status-command is refused: gui-session was started through sudo (by yrn), and then "
           "takes its settings only from " +
           config.string()},
      {" --apply-hook " + planted.string(), 0644, refused + "--apply-hook is refused"},
      {" --config " + yrns_config.string(), 0644, refused + "--config is refused"},
      {" --state-dir /home/kollum/.ssh", 0644, refused + "--state-dir is refused"},
      {"", 0664,
       "gui-session cannot start: The configuration file " + config.string() +
           " is refused: started through sudo, gui-session reads only a file that root or kollum "
           "owns "
           "and no one else may write, and its group may write it"},
  };
  for (const auto& c : cases) {
    fs::permissions(config, static_cast<fs::perms>(c.config_mode));
    result = as_yrn(wide_command + c.arguments);
    const Json answer = Json::parse(result.output, nullptr, false);
    ASSERT_FALSE(answer.is_discarded()) << c.arguments << ": " << result.output;
    if (c.error.empty()) {
      EXPECT_EQ(answer["ok"], true) << answer;
      EXPECT_EQ(answer["value"]["page"], "room") << answer;
    } else {
      EXPECT_EQ(answer["ok"], false) << answer;
      EXPECT_EQ(answer.value("error", "").substr(0, c.error.size()), c.error) << answer;
    }
  }
  EXPECT_TRUE(fs::exists(shared / "state" / "session.json")) << "the tool ran as configured";

  // The operators' commands through sudo: on the configured state, and with no option.
  fs::permissions(config, static_cast<fs::perms>(0644));
  result = as_yrn(wide_command + " status --json");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const Json status = Json::parse(result.output, nullptr, false);
  EXPECT_EQ(status.value("server", Json()), "unknown") << result.output;
  EXPECT_EQ(status.value("last_apply", Json(1)), nullptr) << result.output;
  result = as_yrn(wide_command + " history --json --status-command " + planted.string());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, "") << "refused before it answered";
  EXPECT_FALSE(fs::exists(mark)) << "the planted program ran";
}

// Started as root with the tool's account named, the tool works as that account, so the files
// it writes stay the tool's; without it, a restore as root into the tool's directory is refused.
TEST_F(Sudo, RootWorksAsTheToolsAccount) {
  SshServer server;  // the test accounts
  const fs::path shared = server.dir() / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all);
  const std::string state = (shared / "state").string();
  // Once it is kollum, the tool reads its content file as kollum.
  const std::string program = copy_fixture_tool(server.dir() / "as-root").string();
  test_support::Child tool({program, "--user", "kollum", "--state-dir", state},
                           {.input = test_support::Stream::kPipe});
  tool.write_all("{\"op\":\"session\"}\n");
  tool.close_input();
  EXPECT_NE(tool.read_to_end().find("\"ok\":true"), std::string::npos);
  EXPECT_EQ(tool.wait(), 0);
  struct stat info {};
  ASSERT_EQ(::stat((shared / "state" / "session.json").c_str(), &info), 0);
  const passwd* kollum = ::getpwnam("kollum");
  ASSERT_NE(kollum, nullptr);
  EXPECT_EQ(info.st_uid, kollum->pw_uid) << "the state is kollum's";

  auto status =
      test_support::run_program({program, "status", "--user", "kollum", "--state-dir", state});
  EXPECT_EQ(status.exit_code, 0) << status.output;
  auto restore = test_support::run_program({program, "restore", "1", "--state-dir", state});
  EXPECT_EQ(restore.exit_code, 1);
  EXPECT_EQ(
      restore.output,
      "gui-session: The state directory " + state +
          " belongs to kollum: run restore as kollum (sudo -u kollum gui-session restore …), or "
          "name kollum with \"user\" in the configuration file\n");
}

}  // namespace
