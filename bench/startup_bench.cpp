// Start-up to first paint of the built-in page, and resident memory, of the console beside a
// bare WebKitGTK window loading the same page, measured in turn in the same run on a private
// Xvfb display. First paint is the first moment a mapped window of the console's size shows
// more than one colour: before the page paints, the window is uniformly GTK's or WebKit's
// background (or, not yet drawn, the empty screen's black); the page's first frame has text
// and line work on it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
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
std::unique_ptr<test_support::Child> spawn(const std::vector<std::string>& args, int pass_fd = -1) {
  return std::make_unique<test_support::Child>(
      args, test_support::SpawnOptions{.output = test_support::Stream::kInherit,
                                       .own_process_group = true,
                                       .pass_fd = pass_fd});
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

Sample start_and_measure(Display& display, const std::string& program) {
  const auto started = Clock::now();
  const auto child = spawn({program});
  while (!display.window_painted(kWindowWidthPx, kWindowHeightPx)) {
    if (Clock::now() - started > kPaintLimit) {
      throw std::runtime_error(program + " did not paint its page");
    }
    std::this_thread::sleep_for(kPollInterval);
  }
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

}  // namespace

BENCHMARK_MAIN();
