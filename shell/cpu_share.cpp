/*
 * Adds up the CPU time of a process and its descendants from the proc file system and turns two
 * such readings into a share of one core. sample() has add_tree walk the tree, with read_stat at
 * each process, and compares the result with the reading kept from the call before.
 */
#include "shell/cpu_share.hpp"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace shell {

namespace {

// utime and stime (fields 14 and 15 of stat, in clock ticks) and starttime (field 22). The
// command name (field 2) is in parentheses and may itself hold spaces and parentheses: the
// fields after it start behind its last ')'.
std::optional<std::pair<unsigned long long, std::chrono::duration<double>>> read_stat(
    const std::filesystem::path& file) {
  std::ifstream in(file);
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  unsigned long long ticks = 0, start = 0;
  // The first field behind the name is number 3. Reading field 22 leaves index at 23, so 22 or
  // less after the loop means the line was cut short.
  int index = 3;
  for (; index <= 22 && fields >> field; ++index) {
    if (index == 14 || index == 15 || index == 22) {
      try {
        (index == 22 ? start : ticks) += std::stoull(field);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
  }
  if (index <= 22) return std::nullopt;
  static const auto ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
  return std::pair{start,
                   std::chrono::duration<double>(static_cast<double>(ticks) / ticks_per_second)};
}

void add_tree(pid_t pid, const std::filesystem::path& proc, ProcessTimes& times, int depth) {
  const std::filesystem::path dir = proc / std::to_string(pid);
  const auto stat = read_stat(dir / "stat");
  if (!stat) return;
  // A process already in the map ends the walk here, so none is counted twice.
  if (!times.emplace(ProcessKey{pid, stat->first}, stat->second).second) return;
  if (depth > 64) return;  // a loop in a damaged tree
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(dir / "task", error)) {
    // Each thread's file lists only the children that thread started, so every task is visited.
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) add_tree(child, proc, times, depth + 1);
  }
}

}  // namespace

ProcessTimes read_process_tree(pid_t root, const std::filesystem::path& proc) {
  ProcessTimes times;
  add_tree(root, proc, times, 0);
  return times;
}

// For example, A going from 2.0 s to 2.5 s and a new B with 0.3 s, over 1 s, give 0.8. Several
// busy cores can take the result above 1.
double core_share(const ProcessTimes& before, const ProcessTimes& after,
                  std::chrono::duration<double> elapsed) {
  if (elapsed.count() <= 0) return 0;
  std::chrono::duration<double> spent{0};
  for (const auto& [key, time] : after) {
    const auto earlier = before.find(key);
    // A time lower than before counts as zero instead of cancelling what other processes spent.
    spent += earlier == before.end() ? time : std::max(time - earlier->second, spent.zero());
  }
  return spent / elapsed;
}

TreeCpuMeter::TreeCpuMeter(pid_t root, std::filesystem::path proc)
    : root_(root), proc_(std::move(proc)) {}

std::optional<double> TreeCpuMeter::sample() {
  const auto now = std::chrono::steady_clock::now();
  ProcessTimes times = read_process_tree(root_, proc_);
  std::optional<double> share;
  if (last_) share = core_share(last_->second, times, now - last_->first);
  // Must follow core_share, which still needs the old reading and the times moved away here.
  last_.emplace(now, std::move(times));
  return share;
}

common::Json cpu_share_payload(double share) {
  // Thousandths: a clock tick is a hundredth of a second.
  return {{"share", std::round(share * 1000) / 1000}};
}

}  // namespace shell
