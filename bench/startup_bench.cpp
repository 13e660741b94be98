// Start-up to first paint of the built-in page, resident memory, and CPU use while idle, of the
// console beside a bare WebKitGTK window showing the same page, measured in turn in the same
// run on a private Xvfb display. First paint is the first moment a mapped window of the console's size shows
// more than one colour: before the page paints, the window is uniformly GTK's or WebKit's
// background (or, not yet drawn, the empty screen's black); the page's first frame has text
// and line work on it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/process.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPaintLimit = 60s;
constexpr auto kPollInterval = 5ms;
constexpr int kWindowWidthPx = 1100;  // both windows open at the console's size
constexpr int kWindowHeightPx = 720;
constexpr auto kSettleBeforeMemory = 500ms;

// In a process group of its own, so that killing it ends WebKit's helper processes too.
// `environment`: extra NAME=value entries for the program.
std::unique_ptr<test_support::Child> spawn(const std::vector<std::string>& args, int pass_fd = -1,
                                           std::vector<std::string> environment = {}) {
  return std::make_unique<test_support::Child>(
      args, test_support::SpawnOptions{.output = test_support::Stream::kInherit,
                                       .own_process_group = true,
                                       .pass_fd = pass_fd,
                                       .environment = std::move(environment)});
}

// A private X server for the whole run.
class Display {
 public:
  Display() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    xvfb_ = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                   "1280x1024x24", "-nolisten", "tcp"},
                  fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) throw std::runtime_error("cannot open Xvfb display " + name_);
  }
  ~Display() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // True when a viewable window of the given size shows more than one colour.
  bool window_painted(int width, int height) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
      return false;
    }
    bool painted = false;
    for (unsigned i = 0; i < count && !painted; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, children[i], &attributes) == 0) continue;
      if (attributes.map_state != IsViewable || attributes.width != width ||
          attributes.height != height) {
        continue;
      }
      XImage* image = XGetImage(display_, children[i], 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap);
      if (image == nullptr) continue;
      const unsigned long first = XGetPixel(image, 0, 0);
      for (int y = 0; y < height && !painted; y += 2) {
        for (int x = 0; x < width && !painted; x += 2) painted = XGetPixel(image, x, y) != first;
      }
      XDestroyImage(image);
    }
    if (children != nullptr) XFree(children);
    return painted;
  }

 private:
  std::unique_ptr<test_support::Child> xvfb_;
  std::string name_;
  ::Display* display_ = nullptr;
};

// Resident set of a process and all its descendants (WebKit's web and network processes).
long resident_kib(pid_t pid) {
  long total = 0;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) total += std::stol(line.substr(6));
  }
  std::ifstream tasks("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                      "/children");
  for (pid_t child; tasks >> child;) total += resident_kib(child);
  return total;
}

struct Sample {
  double paint_ms;
  double resident_mib;
};

// Waits until the program's window shows its page; throws (and the caller's Child ends the
// program) when it does not within the limit.
void wait_for_paint(Display& display, const std::string& program, Clock::time_point started) {
  while (!display.window_painted(kWindowWidthPx, kWindowHeightPx)) {
    if (Clock::now() - started > kPaintLimit) {
      throw std::runtime_error(program + " did not paint its page");
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

Sample start_and_measure(Display& display, const std::string& program) {
  const auto started = Clock::now();
  const auto child = spawn({program});
  wait_for_paint(display, program, started);
  const double paint_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  std::this_thread::sleep_for(kSettleBeforeMemory);
  const double resident_mib = static_cast<double>(resident_kib(child->pid())) / 1024.0;
  child->kill();
  std::this_thread::sleep_for(200ms);  // let the screen clear before the next start
  return {paint_ms, resident_mib};
}

void BM_StartupToFirstPaint(benchmark::State& state) {
  Display display;
  double console_ms = 0, bare_ms = 0, console_mib = 0, bare_mib = 0;
  for (auto _ : state) {
    const Sample bare = start_and_measure(display, BARE_WEBVIEW);
    const Sample console = start_and_measure(display, CONSOLE_PROGRAM);
    state.SetIterationTime(console.paint_ms / 1000.0);
    console_ms += console.paint_ms;
    bare_ms += bare.paint_ms;
    console_mib += console.resident_mib;
    bare_mib += bare.resident_mib;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["console_ms"] = console_ms / n;
  state.counters["bare_ms"] = bare_ms / n;
  state.counters["time_ratio"] = console_ms / bare_ms;
  state.counters["console_MiB"] = console_mib / n;
  state.counters["bare_MiB"] = bare_mib / n;
  state.counters["memory_ratio"] = console_mib / bare_mib;
}
BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Idle cost: the console connected to a local host (an `ssh` first on its PATH starts the
// host's gui-session with a state of its own, which the page polls every 100 ms while nothing
// on screen changes), beside the bare window showing the same page without the bridge. CPU time is user plus
// system time from /proc, of the program's own process and of its WebKit web process.
constexpr auto kIdleSettle = 10s;
constexpr auto kIdleWindow = 20s;

double cpu_seconds(pid_t pid) {
  // Fields 14 and 15 of /proc/<pid>/stat, after the parenthesised command name.
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string command_name(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

// The program's web process: the child that WebKit names after itself (the name is cut at 15
// characters).
pid_t web_process(pid_t pid) {
  std::ifstream tasks("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                      "/children");
  for (pid_t child; tasks >> child;) {
    if (command_name(child).starts_with("WebKitWebProces")) return child;
  }
  throw std::runtime_error("no web process below " + std::to_string(pid));
}

struct IdleCost {
  double native_percent;  // of one core
  double web_percent;
};

IdleCost measure_idle(Display& display, const std::string& program,
                      std::vector<std::string> environment) {
  const auto started = Clock::now();
  const auto child = spawn({program}, -1, std::move(environment));
  wait_for_paint(display, program, started);
  const pid_t pid = child->pid();
  std::this_thread::sleep_for(kIdleSettle);
  const pid_t web_pid = web_process(pid);
  const double native_before = cpu_seconds(pid);
  const double web_before = cpu_seconds(web_pid);
  const auto from = Clock::now();
  std::this_thread::sleep_for(kIdleWindow);
  const double native = cpu_seconds(pid) - native_before;
  const double web = cpu_seconds(web_pid) - web_before;
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  child->kill();
  std::this_thread::sleep_for(200ms);
  return {100.0 * native / seconds, 100.0 * web / seconds};
}

void BM_IdleCpu(benchmark::State& state) {
  Display display;
  // The console's environment: an `ssh` that starts gui-session locally, first on PATH.
  char directory[] = "/tmp/idle-bench-XXXXXX";
  if (mkdtemp(directory) == nullptr) throw std::runtime_error("mkdtemp");
  const std::string ssh = std::string(directory) + "/ssh";
  {
    std::ofstream script(ssh);
    script << "#!/bin/sh\nexec " << GUI_SESSION << " --state-dir " << directory << "/state\n";
  }
  chmod(ssh.c_str(), 0755);
  const std::string console_path = std::string("PATH=") + directory + ":" + std::getenv("PATH");

  IdleCost console{}, bare{};
  for (auto _ : state) {
    const IdleCost c = measure_idle(display, CONSOLE_PROGRAM, {console_path});
    const IdleCost b = measure_idle(display, BARE_WEBVIEW, {});
    state.SetIterationTime(std::chrono::duration<double>(kIdleWindow).count());
    console.native_percent += c.native_percent;
    console.web_percent += c.web_percent;
    bare.native_percent += b.native_percent;
    bare.web_percent += b.web_percent;
  }
  std::filesystem::remove_all(directory);
  const double n = static_cast<double>(state.iterations());
  state.counters["console_native_pct"] = console.native_percent / n;
  state.counters["console_web_pct"] = console.web_percent / n;
  state.counters["bare_native_pct"] = bare.native_percent / n;
  state.counters["bare_web_pct"] = bare.web_percent / n;
}
BENCHMARK(BM_IdleCpu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
