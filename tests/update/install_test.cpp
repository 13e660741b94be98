// The installer's file work on copies of small test programs: the previous copy is a file of
// its own whatever sits at its path, and a failure before the new program takes the
// executable's name leaves the executable as it was and nothing staged behind.
#include "update/install.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <set>

#include "tools/local_sshd/process.hpp"

namespace update {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// Runs the work in a child process without the right to write where only the owner may: as
// the user nobody when the tests run as root (who may write anywhere), else as is.
common::Status run_unprivileged(const std::function<common::Status()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return common::fail("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      ::_exit(2);
    }
    const auto status = work();
    const std::string text = status ? "" : status.error();
    const ssize_t written = ::write(pipe_fds[1], text.data(), text.size());
    ::_exit(status ? 0 : (written >= 0 ? 1 : 3));
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return common::fail("the child failed");
  if (WEXITSTATUS(status) == 0) return {};
  return common::fail(text);
}

class InstallTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_{"install-test"};
  const fs::path app_ = dir_.path() / "app";
  const fs::path executable_ = app_ / "console";
  const std::string old_program_ = read_file(RELEASE_EXITS);
  const std::string new_program_ = read_file(RELEASE_STAYS);
  // The new program stays up for 30 s: a short look is enough to see it running.
  const InstallSettings settings_{.executable = executable_,
                                  .startup_check = std::chrono::milliseconds(300)};

  void SetUp() override {
    fs::create_directories(app_);
    fs::permissions(dir_.path(), fs::perms(0755));  // for the unprivileged child
    write_file(executable_, old_program_, 0755);
  }

  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(app_)) out.insert(entry.path().filename());
    return out;
  }
};

TEST_F(InstallTest, ThePreviousCopyIsANewFileNeverWrittenThroughALink) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  write_file(elsewhere, "precious", 0644);
  fs::create_symlink(elsewhere, previous_path(executable_));

  ASSERT_TRUE(install(new_program_, settings_));
  const auto marker = executable_.string() + ".started";
  ASSERT_TRUE(test_support::eventually([&] { return fs::exists(marker); }));
  ::kill(std::stoi(read_file(marker)), SIGKILL);

  EXPECT_EQ(read_file(elsewhere), "precious");
  EXPECT_FALSE(fs::is_symlink(previous_path(executable_)));
  EXPECT_EQ(read_file(previous_path(executable_)), old_program_);
  EXPECT_EQ(fs::status(previous_path(executable_)).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(read_file(executable_), new_program_);
  EXPECT_EQ(names(), (std::set<std::string>{"console", "console.previous", "console.started"}));
}

TEST_F(InstallTest, AFailureBeforeTheSwapLeavesTheExecutableAndNothingStaged) {
  struct Case {
    std::string name;
    std::function<common::Status()> arrange_and_install;
    std::string error;  // the end of the text
    std::set<std::string> left;
  };
  const std::vector<Case> cases = {
      {"unwritable directory",
       [&] {
         fs::permissions(app_, fs::perms(0555));
         auto status = run_unprivileged([&] { return install(new_program_, settings_); });
         fs::permissions(app_, fs::perms(0755));
         return status;
       },
       ": Permission denied",
       {"console"}},
      {"a directory where the previous copy goes",
       [&] {
         fs::create_directories(previous_path(executable_) / "inside");
         return install(new_program_, settings_);
       },
       ": Is a directory",
       {"console", "console.previous"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto status = c.arrange_and_install();
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().ends_with(c.error)) << status.error();
    EXPECT_EQ(read_file(executable_), old_program_);
    EXPECT_EQ(names(), c.left);
    fs::remove_all(previous_path(executable_));
  }
}

}  // namespace
}  // namespace update
