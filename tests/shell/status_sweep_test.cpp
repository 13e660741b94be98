// vantelo-console --status over real sshds reached under many names: hosts that answer, hosts
// that fail in each way --check tells apart, one that hangs, and one whose texts are hostile.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/terminal_text.hpp"
#include "control/client.hpp"
#include "tests/shell/cli.hpp"
#include "tests/shell/real_tool.hpp"
#include "tests/support/ssh_test.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;
using common::Json;
using namespace test_support;
using testing::CliRun;
using testing::run_cli;

CliRun sweep(const SshClientDir& client, std::vector<std::string> args) {
  args.insert(args.begin(), "--status");
  return run_cli(args, client.bin_dir().string());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A folder of the server's that every login user may write to.
fs::path shared_dir(const SshServer& server, const std::string& name) {
  fs::path dir = server.dir() / name;
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::all);
  return dir;
}

// A tool that answers the snapshot and the session with these values.
std::string scripted_tool(const SshServer& server, const std::string& name, const Json& snapshot,
                          const Json& session) {
  const auto answer = [](const Json& value) {
    return "read line\nprintf '%s\\n' " +
           shell_quote(common::compact_json(Json{{"ok", true}, {"value", value}})) + "\n";
  };
  return write_script(server.dir(), name, answer(snapshot) + answer(session)).string();
}

const std::string kContent(64, 'c');
const std::string kRelease = "0123456789ab" + std::string(52, 'f');

class StatusSweep : public SshServerTest {};

// What a user meets: hosts under several names, some that answer and some broken in each way
// --check tells apart. Every row is right, in the order given; exit status 1.
TEST_F(StatusSweep, ShowsEveryHostInTheOrderGivenWithTheReasonOfEachFailure) {
  SshServer real;  // the build's gui-session, fresh: game server stopped, nothing applied
  testing::serve_real_tool(real,
                           R"({"state_dir": ")" + testing::writable_state_dir(real) + R"("})");
  SshServer scripted;  // a host whose server runs, settings applied, a UI release offered
  scripted.set_tool(scripted_tool(
      scripted, "running-tool", {{"content", kContent}, {"ui_release", kRelease}},
      {{"host", {{"running", true}, {"applied_revision", 7}}}, {"menu", {{"base_revision", 7}}}}));
  SshServer no_sudo_rule({.replaced_paths = {{"/etc/sudoers.d/vantelo-console-tests", ""}}});
  SshServer no_tool(
      {.replaced_paths = {{fs::path(control::kToolCommand).parent_path().string(), std::nullopt}}});
  SshServer tool_refuses;
  testing::serve_real_tool(tool_refuses, "{ \"state_dir\": ");

  TempDir keys("console-keys");
  const fs::path stranger = keys.path() / "id_ed25519";
  run_checked({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", stranger.string()});
  std::string other_key = read_file(stranger.string() + ".pub");  // any key but the host's
  other_key = other_key.substr(0, other_key.find(' ', other_key.find(' ') + 1));

  SshClientDir client(
      {{.name = "game-1", .server = &real},
       {.name = "game-2", .server = &real},
       {.name = "game-3", .server = &scripted},
       {.name = "unknown-key", .server = &real, .options = {"HostKeyAlias unknown-key"}},
       {.name = "changed-key", .server = &real, .options = {"HostKeyAlias changed-key"}},
       {.name = "stranger", .server = &real, .identity = stranger},
       {.name = "no-sudo-rule", .server = &no_sudo_rule},
       {.name = "no-tool", .server = &no_tool},
       {.name = "tool-refuses", .server = &tool_refuses},
       {.name = "nowhere", .options = {"HostName nowhere.invalid"}},
       {.name = "closed-port", .options = {"HostName 127.0.0.1", "Port 1"}}},
      real.known_hosts() + scripted.known_hosts() + no_sudo_rule.known_hosts() +
          no_tool.known_hosts() + tool_refuses.known_hosts() + "changed-key " + other_key + "\n");

  // Each host with what its row says after the host column.
  const std::string tool(control::kToolCommand);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"nowhere",
       "not reached: reach the SSH server nowhere: the name nowhere does not resolve to an "
       "address"},
      {"game-1", "stopped      changed since the last Apply  "},
      {"unknown-key", "not reached: know the host's key: ssh does not know the host's key"},
      {"changed-key",
       "not reached: know the host's key: the host shows another key than the one your known "
       "hosts hold for it"},
      {"game-3", "running      applied                       cccccccccccc…  0123456789ab…"},
      {"stranger",
       "not reached: log in as yrn with a key or the agent: the host accepted none of the keys "
       "ssh offered for yrn"},
      {"no-sudo-rule",
       "not reached: sudo to kollum without a password: sudo on the host asks yrn for a password"},
      {"game-2", "stopped      changed since the last Apply  "},
      {"no-tool", "not reached: start " + tool + ": nothing is installed at " + tool},
      {"tool-refuses", "not reached: start " + tool + ": gui-session refuses to start: "},
      {"closed-port",
       "not reached: reach the SSH server closed-port: nothing accepts connections at the host's "
       "SSH port"},
      {"game-1", "stopped      changed since the last Apply  "},
  };
  // Some from the arguments, the rest from a file, with comments and blank lines.
  std::vector<std::string> args = {"--jobs", "3"};
  std::string file = "# the fleet\n\n";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i < 4) {
      args.push_back(expected[i].first);
    } else {
      file += "  " + expected[i].first + (i % 2 ? "   # a comment\n" : "\n");
    }
  }
  write_file(keys.path() / "hosts.txt", file);
  args.insert(args.end(), {"--hosts", (keys.path() / "hosts.txt").string()});

  const CliRun run = sweep(client, args);
  EXPECT_EQ(run.status, 1) << run.output << run.error;
  EXPECT_EQ(run.error, "") << "no progress line where no terminal watches";
  const auto lines = lines_of(run.output);
  ASSERT_EQ(lines.size(), expected.size() + 2) << run.output;
  EXPECT_TRUE(lines.front().starts_with("HOST          GAME SERVER  SETTINGS")) << lines.front();
  const std::size_t width = std::string("tool-refuses").size();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [host, says] = expected[i];
    const std::string start = host + std::string(width - host.size() + 2, ' ') + says;
    EXPECT_TRUE(lines[i + 1].starts_with(start)) << "row " << i << ":\n" << lines[i + 1];
  }
  // The real tool's content version, shortened, and no release offered.
  EXPECT_NE(lines[2].find("…  none"), std::string::npos) << lines[2];
  EXPECT_EQ(lines.back(),
            "4 of 12 hosts reached; game server running on 1, stopped on 3; settings changed "
            "since the last Apply on 3.");
  // Each login that got as far as sshd ran the console's own command line.
  for (const SshServer* server : {&real, &scripted}) {
    for (const auto& login : server->logins()) {
      EXPECT_EQ(login.user, "yrn");
      EXPECT_EQ(login.command, control::kSudoToolCommand);
    }
  }

  // The same as JSON, for scripts.
  args.emplace_back("--json");
  const CliRun json_run = sweep(client, args);
  EXPECT_EQ(json_run.status, 1) << json_run.output;
  const Json rows = Json::parse(json_run.output);
  ASSERT_TRUE(rows.is_array());
  ASSERT_EQ(rows.size(), expected.size()) << json_run.output;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows[i]["host"], expected[i].first);
    EXPECT_EQ(rows[i]["reached"], !expected[i].second.starts_with("not reached")) << rows[i];
  }
  EXPECT_EQ(rows[4], Json({{"host", "game-3"},
                           {"reached", true},
                           {"step", nullptr},
                           {"problem", nullptr},
                           {"running", true},
                           {"settings", "applied"},
                           {"content", kContent},
                           {"ui_release", kRelease}}));
  EXPECT_EQ(rows[1]["running"], false);
  EXPECT_EQ(rows[1]["settings"], "changed");
  EXPECT_EQ(rows[1]["ui_release"], nullptr);
  EXPECT_EQ(rows[1]["content"].get<std::string>().size(), 64u);
  EXPECT_EQ(rows[2]["step"], "know the host's key");
  EXPECT_EQ(rows[2]["problem"], "ssh does not know the host's key");
  EXPECT_EQ(rows[2]["running"], nullptr);

  // Only hosts that answer: exit status 0.
  const CliRun all_well = sweep(client, {"game-3", "game-1"});
  EXPECT_EQ(all_well.status, 0) << all_well.output;
  EXPECT_NE(all_well.output.find("\n2 of 2 hosts reached;"), std::string::npos) << all_well.output;
}

// At most --jobs links at once, and a host that does not answer holds none of the others: the
// sweep reads every other host while it waits.
TEST_F(StatusSweep, KeepsToItsJobsAndIsNotHeldByAHostThatHangs) {
  SshServer server;
  const fs::path marks = shared_dir(server, "marks");
  // Counts the tools that run at once (the most in `most`), and answers after a while.
  const std::string count =
      "(flock 9; n=$(( $(cat count 2>/dev/null || echo 0) + 1 )); echo $n >count\n"
      " [ $n -gt $(cat most 2>/dev/null || echo 0) ] && echo $n >most) 9>lock\n"
      "sleep 0.3\n"
      "(flock 9; echo $(( $(cat count) - 1 )) >count) 9>lock\n";
  const std::string answers =
      "read line\nprintf '{\"ok\":true,\"value\":{\"content\":\"v\"}}\\n'\n"
      "read line\nprintf '{\"ok\":true,\"value\":{\"host\":{\"running\":false,"
      "\"applied_revision\":1},\"menu\":{\"base_revision\":1}}}\\n'\n";
  // Every name leads to this server; the first login to arrive waits until the test lets it
  // go (it takes the mark "first"), the others are counted.
  server.set_tool(write_script(server.dir(), "counting-tool",
                               "cd " + shell_quote(marks.string()) +
                                   "\n"
                                   "if mkdir first 2>/dev/null; then\n"
                                   "  touch waiting\n"
                                   "  while [ ! -e go ]; do sleep 0.05; done\n"
                                   "else\n" +
                                   count + "fi\n" + answers)
                      .string());
  std::vector<SshAlias> aliases;
  std::vector<std::string> hosts;
  for (int i = 0; i < 7; ++i) {
    hosts.push_back("host-" + std::to_string(i));
    aliases.push_back({.name = hosts.back(), .server = &server});
  }
  SshClientDir client(aliases, server.known_hosts());
  hosts.insert(hosts.begin(), {"--jobs", "2"});

  // The sweep runs while the test watches its server.
  TempDir dir("console-sweep");
  std::vector<std::string> command{
      "sh",
      "-c",
      "exec env -u DISPLAY \"$@\" 2>" + shell_quote((dir.path() / "stderr").string()),
      "sh",
      CONSOLE_PROGRAM,
      "--status"};
  command.insert(command.end(), hosts.begin(), hosts.end());
  Child child(command,
              {.environment = {ScopedPath::prepended(client.bin_dir()).insert(0, "PATH=")}});
  ASSERT_TRUE(eventually([&] { return fs::exists(marks / "waiting"); }, std::chrono::seconds(10)))
      << child.read_to_end() << read_file(dir.path() / "stderr");
  // The six others are read through the one place left while the first waits.
  EXPECT_TRUE(eventually([&] { return server.logins().size() == 7; }, std::chrono::seconds(10)));
  EXPECT_TRUE(eventually([&] { return read_file(marks / "count") == "0\n"; }));
  EXPECT_EQ(read_file(marks / "most"), "1\n") << "one link at a time beside the waiting one";
  write_file(marks / "go", "");
  const std::string output = child.read_to_end();
  EXPECT_EQ(child.wait(), 0) << output;
  const auto lines = lines_of(output);
  ASSERT_EQ(lines.size(), 9u) << output;
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(lines[i + 1].starts_with("host-" + std::to_string(i) + "  stopped  ")) << output;
  }
}

// Whether `text` holds anything that escaping for a terminal would change, line feeds aside.
bool has_control_bytes(std::string text) {
  std::erase(text, '\n');
  return common::escape_for_terminal(text) != text;
}

// A host whose snapshot and error carry terminal commands: rows and JSON show them escaped.
TEST_F(StatusSweep, ShowsAHostsTextsEscapedInRowsAndJson) {
  SshServer server;
  const std::string hostile = "v1\u001b]0;owned\u0007\u202e\u009b2J";
  server.set_tool(scripted_tool(
      server, "hostile-tool", {{"content", hostile}, {"ui_release", hostile}},
      {{"host", {{"running", true}, {"applied_revision", 1}}}, {"menu", {{"base_revision", 2}}}}));
  SshServer refusing;
  refusing.set_tool(write_script(refusing.dir(), "refusing-tool",
                                 "read line\n"
                                 "printf '{\"ok\":false,\"error\":\"no\\\\u001b[8mhidden\"}\\n'\n")
                        .string());
  SshClientDir client(
      {{.name = "hostile", .server = &server}, {.name = "refusing", .server = &refusing}},
      server.known_hosts() + refusing.known_hosts());

  const CliRun run = sweep(client, {"hostile", "refusing"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_FALSE(has_control_bytes(run.output)) << run.output;
  EXPECT_NE(run.output.find("hostile   running      changed since the last Apply  "
                            "v1\\x1b]0;own…  v1\\x1b]0;own…\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("refusing  not reached: ask gui-session for a snapshot: gui-session "
                            "answered with an error: no\\x1b[8mhidden\n"),
            std::string::npos)
      << run.output;

  const CliRun json = sweep(client, {"--json", "hostile", "refusing"});
  EXPECT_FALSE(has_control_bytes(json.output)) << json.output;
  for (const char c : json.output) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << json.output;
  const Json rows = Json::parse(json.output);
  EXPECT_EQ(rows[0]["content"], hostile) << "the text itself, escaped only in its JSON form";
  EXPECT_EQ(rows[1]["problem"], "gui-session answered with an error: no\u001b[8mhidden");
}

}  // namespace
}  // namespace shell
