// What the console's whole process tree costs: its own process, WebKit's web and network
// processes and the link's ssh child, as the share of one core they used. The page's background
// scene paces itself by it (a frame that finishes quickly on many threads can still burn cores,
// which the frame's wall time does not show).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "common/json.hpp"

namespace shell {

// CPU time (user and system) of each process in a tree, keyed by process id and start time so
// that a reused id counts as a new process.
using ProcessKey = std::pair<pid_t, unsigned long long>;
using ProcessTimes = std::map<ProcessKey, std::chrono::duration<double>>;

// The process `root` and all its descendants, whichever of their threads started them, read
// from `proc` (the proc file system's mount point). A process that ends while it is read is
// left out.
ProcessTimes read_process_tree(pid_t root, const std::filesystem::path& proc = "/proc");

// The share of one core (1.0 = one core busy all the time) the tree spent between two readings
// `elapsed` apart. A process in both counts what it spent in between; a new one all it has
// spent (it started in between); one that ended took its last moments with it.
double core_share(const ProcessTimes& before, const ProcessTimes& after,
                  std::chrono::duration<double> elapsed);

// Readings of one tree on a monotonic clock: each `sample()` returns the share of one core the
// tree used since the previous one (nothing on the first).
class TreeCpuMeter {
 public:
  explicit TreeCpuMeter(pid_t root, std::filesystem::path proc = "/proc");
  std::optional<double> sample();

 private:
  pid_t root_;
  std::filesystem::path proc_;
  std::optional<std::pair<std::chrono::steady_clock::time_point, ProcessTimes>> last_;
};

// Once a second the page is told the share of one core the tree used over that second:
// the event "cpu-share" with {"share": 0.42}.
inline constexpr std::string_view kCpuShareEvent = "cpu-share";
inline constexpr std::chrono::seconds kCpuShareInterval{1};
common::Json cpu_share_payload(double share);

}  // namespace shell
