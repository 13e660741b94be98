// Many consoles on one host: 1, 50 and 200 simulated consoles, each on a gui-session of its own
// over one state directory, as consoles behave: a readiness report first, a poll every 100 ms
// (POLL_DELAY_MS after each answer) and a key about once a second, which every other console's
// next poll then sees. Per count it prints the polls' and events' p50 and p99 round trips, the
// requests that failed, the tools' CPU time per request, and how long `gui-session status`
// takes to list every console (and whether it lists them all).
//
//   build/bench/host_load_bench [SECONDS]   (default 5 s per count)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/line_child.hpp"
#include "common/json.hpp"

namespace {

using bench::LineChild;
using common::Json;
using Clock = std::chrono::steady_clock;

// The pause follows each answer, so a console's real period is its round trip plus 100 ms, and its
// keys come slightly less than once a second.
constexpr auto kPollDelay = std::chrono::milliseconds(100);
constexpr int kPollsPerKey = 10;

// One console's measurements, filled by that console's thread alone and merged by run() after the
// join. A failed request still leaves its time in poll_us or event_us.
struct Samples {
  std::vector<double> poll_us, event_us;
  long long failed = 0;
};

// Takes its own copy, since sorting reorders the values. The index is rounded down without
// interpolation: for 100 values, p = 0.99 gives 0.99 * 99 = 98.01, so index 98, the second
// largest.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// utime + stime of a process, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name between the parentheses may itself hold spaces or a ')', so fields are
  // counted from the last ')'; close + 2 skips it and the space behind it.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::string field;
  for (char c : text.substr(close + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  // After "pid (comm) ": state is field 0, utime 11, stime 12.
  if (fields.size() < 13) return 0;
  // Both fields are in clock ticks: 150 user and 50 system ticks at 100 ticks per second make 2.0
  // s.
  return static_cast<double>(std::stoll(fields[11]) + std::stoll(fields[12])) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Makes a new directory on each call, so no count sees the consoles of the one before. The
// returned "state" path inside it is not created here, and run() removes its parent.
std::string state_dir() {
  char name[] = "/tmp/gui-session-load-XXXXXX";
  if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp");
  return std::string(name) + "/state";
}

void console_loop(LineChild& tool, int index, Clock::time_point until, Samples& out) {
  const std::string instance = "load-" + std::to_string(index);
  const Json report = {{"op", "ui_ready"}, {"instance", instance},     {"version", "bench"},
                       {"page", "room"},   {"input_mode", "keyboard"}, {"width", 1280},
                       {"height", 800}};
  tool.round_trip(common::compact_json(report) + "\n");
  std::mt19937 random(static_cast<unsigned>(index));
  Json context;
  long long sequence = 0;
  int polls = static_cast<int>(random() % kPollsPerKey);  // keys spread over the consoles
  while (Clock::now() < until) {
    // While context is null the request is a poll and, by the short circuit, leaves polls as it
    // is. Starting from 7, the first good answer is followed by 8, 9 and 10, so the fourth request
    // is the first key.
    const bool key = !context.is_null() && ++polls % kPollsPerKey == 0;
    // Braced lists are evaluated left to right, so the action is chosen before sequence is
    // incremented: the first event is "down" with sequence 1, the next "up" with sequence 2.
    const std::string line = key ? common::compact_json({{"op", "session"},
                                                         {"event",
                                                          {{"action", sequence % 2 ? "up" : "down"},
                                                           {"instance", instance},
                                                           {"sequence", ++sequence},
                                                           {"context", context}}}}) +
                                       "\n"
                                 : std::string("{\"op\":\"session\"}\n");
    const auto start = Clock::now();
    // With the last argument false, text that is not JSON gives a discarded value instead of an
    // exception, and counts as failed below. The measured time includes this parse.
    const Json answer = Json::parse(tool.round_trip(line), nullptr, false);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    (key ? out.event_us : out.poll_us).push_back(us);
    if (answer.is_discarded() || answer.value("ok", false) != true ||
        !answer["value"]["error"].is_null()) {
      ++out.failed;
    } else {
      // Replaced only by a good answer, so after a failure the next key carries the last good
      // context.
      context = answer["value"]["menu"]["context"];
    }
    std::this_thread::sleep_for(kPollDelay);
  }
}

void run(int consoles, double seconds) {
  const std::string dir = state_dir();
  std::vector<std::unique_ptr<LineChild>> tools;
  tools.reserve(consoles);
  for (int i = 0; i < consoles; ++i) {
    tools.push_back(std::make_unique<LineChild>(
        std::vector<std::string>{GUI_SESSION_PROGRAM, "--state-dir", dir}));
  }
  // Done before any thread starts, so that the consoles do not all meet an empty state directory
  // at once.
  tools.front()->round_trip("{\"op\":\"session\"}\n");  // the state, made once
  std::vector<double> cpu_before;
  cpu_before.reserve(tools.size());
  for (const auto& tool : tools) cpu_before.push_back(cpu_seconds(tool->pid()));
  // Sized in full before the threads start: each holds a reference to its own element, so the
  // vector must not grow while they run, and no lock is needed.
  std::vector<Samples> samples(static_cast<std::size_t>(consoles));
  const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  threads.reserve(consoles);
  for (int i = 0; i < consoles; ++i) {
    threads.emplace_back(console_loop, std::ref(*tools[static_cast<std::size_t>(i)]), i, until,
                         std::ref(samples[static_cast<std::size_t>(i)]));
  }
  for (std::thread& thread : threads) thread.join();
  double cpu = 0;
  // Read while the tools still run, because a process that has been killed and waited for has no
  // /proc entry left.
  for (std::size_t i = 0; i < tools.size(); ++i)
    cpu += cpu_seconds(tools[i]->pid()) - cpu_before[i];
  Samples all;
  for (const Samples& s : samples) {
    all.poll_us.insert(all.poll_us.end(), s.poll_us.begin(), s.poll_us.end());
    all.event_us.insert(all.event_us.end(), s.event_us.begin(), s.event_us.end());
    all.failed += s.failed;
  }
  const auto requests = static_cast<double>(all.poll_us.size() + all.event_us.size());

  const auto start = Clock::now();
  // Error text joins the output, so a failing command usually yields something that does not
  // parse, and the line then shows 0 consoles listed. The time covers the shell's start and the
  // wait in pclose as well.
  const std::string command =
      std::string(GUI_SESSION_PROGRAM) + " status --json --state-dir " + dir + " 2>&1";
  std::string output;
  if (FILE* status = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, status)) > 0) output.append(buffer, n);
    ::pclose(status);
  }
  const double status_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const Json listed = Json::parse(output, nullptr, false);
  const std::size_t shown = listed.is_object() ? listed["consoles"].size() : 0;

  std::printf(
      "%4d consoles  polls %6zu p50 %7.0f µs p99 %7.0f µs  events %5zu p50 %7.0f µs p99 %7.0f "
      "µs  failed %lld  CPU %6.1f µs/request  status %6.1f ms listing %zu of %d\n",
      consoles, all.poll_us.size(), percentile(all.poll_us, 0.5), percentile(all.poll_us, 0.99),
      all.event_us.size(), percentile(all.event_us, 0.5), percentile(all.event_us, 0.99),
      all.failed, requests > 0 ? cpu / requests * 1e6 : 0.0, status_ms, shown, consoles);
  std::fflush(stdout);
  // Destroying the children kills and reaps them, so none still writes into the directory when it
  // is removed.
  tools.clear();
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(dir).parent_path(), error);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::stod(argv[1]) : 5.0;
  for (const int consoles : {1, 50, 200}) run(consoles, seconds);
  return 0;
}
