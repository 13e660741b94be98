#include "shell/cpu_share.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace shell {
namespace {

using Seconds = std::chrono::duration<double>;

// A proc file system of our own: each process a stat line and, per thread, its children.
class FakeProc {
 public:
  FakeProc()
      : root_(std::filesystem::temp_directory_path() /
              ("console-proc-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(root_);
  }
  ~FakeProc() { std::filesystem::remove_all(root_); }

  // `ticks` of user and of system time (clock ticks), started at `start`.
  void process(pid_t pid, const std::string& name, long user, long system, long start) {
    std::filesystem::create_directories(root_ / std::to_string(pid) / "task");
    std::ofstream(root_ / std::to_string(pid) / "stat")
        << pid << " (" << name << ") S 1 1 1 0 -1 4194560 100 0 0 0 " << user << ' ' << system
        << " 0 0 20 0 1 0 " << start << " 1000 100\n";
    children(pid, pid, {});
  }
  void children(pid_t pid, pid_t thread, const std::vector<pid_t>& kids) {
    const auto task = root_ / std::to_string(pid) / "task" / std::to_string(thread);
    std::filesystem::create_directories(task);
    std::ofstream out(task / "children");
    for (pid_t kid : kids) out << kid << ' ';
  }
  const std::filesystem::path& path() const { return root_; }

 private:
  std::filesystem::path root_;
};

Seconds ticks(long count) {
  return Seconds(static_cast<double>(count) / static_cast<double>(sysconf(_SC_CLK_TCK)));
}

TEST(CpuShare, ReadsTheWholeTreeWhicheverThreadStartedAChild) {
  FakeProc proc;
  proc.process(100, "vantelo-console", 30, 10, 5);
  // The command name may hold spaces and parentheses.
  proc.process(200, "WebKitWebProces) (x", 500, 100, 7);
  proc.process(300, "ssh", 2, 1, 9);
  proc.process(400, "grandchild", 4, 0, 11);
  proc.process(900, "not ours", 1000, 0, 3);
  proc.children(100, 101, {200});       // started by one of the console's threads
  proc.children(100, 100, {300, 555});  // 555 ended before it was read
  proc.children(200, 200, {400});
  const ProcessTimes times = read_process_tree(100, proc.path());
  ASSERT_EQ(times.size(), 4U);
  EXPECT_DOUBLE_EQ(times.at({100, 5}).count(), ticks(40).count());
  EXPECT_DOUBLE_EQ(times.at({200, 7}).count(), ticks(600).count());
  EXPECT_DOUBLE_EQ(times.at({300, 9}).count(), ticks(3).count());
  EXPECT_DOUBLE_EQ(times.at({400, 11}).count(), ticks(4).count());
  EXPECT_TRUE(read_process_tree(555, proc.path()).empty()) << "a process that is gone";
}

TEST(CpuShare, SharesOfOneCoreBetweenTwoReadings) {
  const ProcessTimes before{
      {{1, 10}, Seconds(2.0)}, {{2, 20}, Seconds(5.0)}, {{3, 30}, Seconds(1)}};
  struct Case {
    const char* what;
    ProcessTimes after;
    Seconds elapsed;
    double share;
  } cases[] = {
      {"nothing spent", before, Seconds(1), 0},
      {"two processes, half a core each, over 2 s",
       {{{1, 10}, Seconds(3.0)}, {{2, 20}, Seconds(6.0)}, {{3, 30}, Seconds(1)}},
       Seconds(2),
       1.0},
      {"a new process counts all its time",
       {{{1, 10}, Seconds(2.5)}, {{2, 20}, Seconds(5.0)}, {{4, 40}, Seconds(0.25)}},
       Seconds(1),
       0.75},
      {"a reused id is a new process",
       {{{1, 10}, Seconds(2.0)}, {{2, 21}, Seconds(0.5)}},
       Seconds(1),
       0.5},
      {"an ended process costs nothing more", {{{1, 10}, Seconds(2.2)}}, Seconds(1), 0.2},
      {"no time elapsed", before, Seconds(0), 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(core_share(before, c.after, c.elapsed), c.share, 1e-9) << c.what;
  }
}

// The real proc file system: a child we start is in our tree, and the time it burns shows.
TEST(CpuShare, SeesARealChildAndTheTimeItSpends) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    volatile unsigned long spin = 0;
    for (;;) spin = spin + 1;
  }
  TreeCpuMeter meter(getpid());
  EXPECT_FALSE(meter.sample().has_value()) << "the first reading has nothing to compare";
  bool found = false;
  for (const auto& [key, time] : read_process_tree(getpid())) found = found || key.first == child;
  EXPECT_TRUE(found);
  // Until the child has used a whole clock tick or more of CPU beyond what it had.
  double share = 0;
  for (int i = 0; i < 200 && share <= 0; ++i) {
    usleep(20'000);
    share = meter.sample().value_or(0);
  }
  EXPECT_GT(share, 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace shell
