// The whole console on a private Xvfb display, connected to a local host (an `ssh` first on its
// PATH starts gui-session with a state of its own), each measurement beside its reference in
// the same run:
// - start-up to the first menu drawn, and resident memory, beside a bare WebKitGTK window that
//   shows the same page (which, without the bridge, draws no menu: its first paint);
// - CPU of the whole process tree while idle-polling: the shipped console (its scene paced by
//   its cost) focused, the same console unfocused, and the console with --scene=off, beside the
//   bare window showing the same page and scene; with the scene frames the window showed;
// - the scene benchmark's frames in the console itself (the harness page pushed as a UI release);
// - key-to-screen latency (an XTest key press until the screen shows the moved selection), the
//   shipped console beside --scene=off and beside the link's own round trip for the same events.
// First paint is the first moment a mapped window of the console's size shows more than one
// colour: before the page paints, the window is uniformly GTK's or WebKit's background (or, not
// yet drawn, the empty screen's black); the page's first frame has text and line work on it.
// Every result carries the load average of the moment: the machine may be shared.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "tools/local_sshd/process.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using common::Json;

constexpr auto kPaintLimit = 60s;
constexpr auto kPollInterval = 5ms;
constexpr int kWindowWidthPx = 1100;  // both windows open at the console's size
constexpr int kWindowHeightPx = 720;
constexpr auto kSettleBeforeMemory = 500ms;
// The page's title once it shows the host's state (the user on the host, then its status).
constexpr std::string_view kConnectedTitle = "yrn \u00b7 ";

double load_average() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

double milliseconds_since(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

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

// An image of part of a window, as 0xRRGGBB values.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned long> values;
};

// Runs on two cores (0 and 1, as `taskset -c 0,1` does) or on all of them: a small machine
// and a large one. The X server and the console are pinned alike.
enum class Cores { kAll, kTwo };
std::vector<std::string> pinned(Cores cores, std::vector<std::string> command) {
  if (cores == Cores::kTwo) command.insert(command.begin(), {"/usr/bin/taskset", "-c", "0,1"});
  return command;
}

// Registers a benchmark that takes the cores as its argument: once on all cores, once on two,
// one round each (a round takes minutes), timed by the benchmark itself.
void on_all_and_two_cores(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("two_cores")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1);
}

// A private X server for the whole run.
class Display {
 public:
  explicit Display(Cores cores = Cores::kAll) : cores_(cores) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    xvfb_ = spawn(pinned(cores, {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                 "0", "1280x1024x24", "-nolisten", "tcp"}),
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
    // Windows come and go while we look (WebKit's, a closing program's): a request about one
    // that is gone fails, and the caller sees an empty answer instead of the process ending.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~Display() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // The viewable top-level window of the given size, if any.
  std::optional<::Window> window(int width = kWindowWidthPx, int height = kWindowHeightPx) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
      return std::nullopt;
    }
    std::optional<::Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, children[i], &attributes) == 0) continue;
      if (attributes.map_state == IsViewable && attributes.width == width &&
          attributes.height == height) {
        found = children[i];
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  std::optional<Pixels> capture(::Window window, int x, int y, int width, int height) {
    XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    Pixels pixels{width, height, {}};
    pixels.values.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        pixels.values.push_back(XGetPixel(image, column, row));
      }
    }
    XDestroyImage(image);
    return pixels;
  }

  // True when the console-sized window shows more than one colour.
  bool window_painted() {
    const auto shown = window();
    if (!shown) return false;
    const auto pixels = capture(*shown, 0, 0, kWindowWidthPx, kWindowHeightPx);
    if (!pixels) return false;
    return std::ranges::any_of(pixels->values,
                               [&](unsigned long value) { return value != pixels->values[0]; });
  }

  // The window's title (UTF-8), or empty.
  std::string title(::Window window) {
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, window, name, 0, 1 << 20, False, utf8, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
      text.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data != nullptr) XFree(data);
    return text;
  }

  ::Display* raw() { return display_; }
  Cores cores() const { return cores_; }

  // Gives the window the keyboard focus, as a window manager does for the window in front.
  void focus(::Window window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }

  // Moves the keyboard focus to a small window of our own, as when the user turns to another
  // program.
  void focus_away() {
    if (elsewhere_ == 0) {
      elsewhere_ =
          XCreateSimpleWindow(display_, DefaultRootWindow(display_), 1260, 1004, 8, 8, 0, 0, 0);
      XMapWindow(display_, elsewhere_);
      XSync(display_, False);
      std::this_thread::sleep_for(100ms);
    }
    focus(elsewhere_);
  }

  // A key pressed and released on the window, as a keyboard would (XTest).
  void press(::Window window, KeySym key) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }

 private:
  Cores cores_;
  std::unique_ptr<test_support::Child> xvfb_;
  std::string name_;
  ::Display* display_ = nullptr;
  ::Window elsewhere_ = 0;
};

// The frames a window shows, seen through the X server's DAMAGE extension: each burst of damage
// rectangles (up to the one that says no more follow) is one frame. A frame that repaints at
// least half of the window is a scene frame: the scene's canvas fills the game screen, while
// the clock, texts and rows repaint only their own boxes. (Where WebKit hands the window whole
// frames, every frame repaints it all and every frame counts.) A busy X server may report one
// frame's picture, drawn in several requests, as several bursts: bursts within a few
// milliseconds of server time make one scene frame.
class FrameWatch {
 public:
  FrameWatch(Display& display, ::Window window) : display_(display.raw()) {
    int error_base = 0;
    if (XDamageQueryExtension(display_, &event_base_, &error_base) == 0) {
      throw std::runtime_error("the X server has no DAMAGE extension");
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window, &attributes);
    window_area_ = static_cast<long>(attributes.width) * attributes.height;
    damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
    XSync(display_, False);
  }
  ~FrameWatch() {
    XDamageDestroy(display_, damage_);
    XSync(display_, False);
  }
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  // Handles what has arrived, then waits up to `limit` for a frame to end; true when one did.
  bool wait(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    const int before = frames;
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == event_base_ + XDamageNotify)
          take(reinterpret_cast<XDamageNotifyEvent&>(event));
      }
      if (frames > before) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      poll(&connection, 1, static_cast<int>(left.count()));
    }
  }

  // Counts from now on.
  void reset() {
    wait(0ms);
    frames = scene_frames = 0;
    group_area_ = 0;
    scene_times_.clear();
  }

  // The 95th percentile of the gaps between scene frames, ms (0 with fewer than two): how
  // evenly the scene moves. At 30 frames a second every gap is 33 ms; a rate between the
  // display's mixes gaps of 33 and 50 ms.
  double scene_gap_p95_ms() const {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < scene_times_.size(); ++i) {
      gaps.push_back(static_cast<double>(scene_times_[i] - scene_times_[i - 1]));
    }
    if (gaps.empty()) return 0;
    std::ranges::sort(gaps);
    return gaps[static_cast<std::size_t>(0.95 * static_cast<double>(gaps.size() - 1))];
  }

  int frames = 0;
  int scene_frames = 0;

 private:
  // Damage this close in server time belongs to one picture: frames are 16.7 ms apart at 60 Hz.
  static constexpr Time kSameFrameMs = 8;

  void take(const XDamageNotifyEvent& event) {
    const long area = static_cast<long>(event.area.width) * event.area.height;
    if (event.timestamp - group_time_ > kSameFrameMs) {
      if (2 * group_area_ >= window_area_) {
        ++scene_frames;
        scene_times_.push_back(group_start_);
      }
      group_area_ = 0;
      group_start_ = event.timestamp;
    }
    group_area_ += area;
    group_time_ = event.timestamp;
    if (event.more) return;
    ++frames;
  }

  ::Display* display_;
  int event_base_ = 0;
  long window_area_ = 1;
  long group_area_ = 0;
  Time group_start_ = 0;
  Time group_time_ = 0;
  std::vector<Time> scene_times_;  // server time of each scene frame
  Damage damage_ = 0;
};

// Waits until the program's window shows its page; throws (and the caller's Child ends the
// program) when it does not within the limit.
void wait_for_paint(Display& display, const std::string& program, Clock::time_point started) {
  while (!display.window_painted()) {
    if (Clock::now() - started > kPaintLimit) {
      throw std::runtime_error(program + " did not paint its page");
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Waits until the window's title holds `text`; returns the title from there on.
std::string wait_for_title(Display& display, std::string_view text, Clock::time_point started,
                           std::chrono::seconds limit = std::chrono::seconds(kPaintLimit)) {
  for (;;) {
    if (const auto shown = display.window()) {
      const std::string title = display.title(*shown);
      if (const auto at = title.find(text); at != std::string::npos) return title.substr(at);
    }
    if (Clock::now() - started > limit) {
      throw std::runtime_error("no window titled \"…" + std::string(text) + "…\"");
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// The host as the console reaches it: a directory with an `ssh` that starts gui-session on a
// state of its own (and, when given, the UI releases it offers), put first on the console's
// PATH. Removed with everything in it at the end.
class LocalHost {
 public:
  LocalHost() {
    char directory[] = "/tmp/console-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) throw std::runtime_error("mkdtemp");
    directory_ = directory;
    std::filesystem::create_directory(directory_ / "releases");
    const auto ssh = directory_ / "ssh";
    {
      std::ofstream script(ssh);
      script << "#!/bin/sh\nexec " << GUI_SESSION << " --state-dir " << (directory_ / "state")
             << " --releases " << (directory_ / "releases") << "\n";
    }
    std::filesystem::permissions(ssh, std::filesystem::perms::owner_all);
  }
  ~LocalHost() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  LocalHost(const LocalHost&) = delete;
  LocalHost& operator=(const LocalHost&) = delete;

  const std::filesystem::path& directory() const { return directory_; }
  std::string ssh() const { return (directory_ / "ssh").string(); }
  // The console's environment entry.
  std::string path_entry() const {
    return "PATH=" + directory_.string() + ":" + std::getenv("PATH");
  }

 private:
  std::filesystem::path directory_;
};

// The console with `arguments`, started against the host; returns once its page shows the
// host's state.
std::unique_ptr<test_support::Child> connected_console(Display& display, const LocalHost& host,
                                                       const std::vector<std::string>& arguments) {
  std::vector<std::string> command{CONSOLE_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const auto started = Clock::now();
  auto child = spawn(pinned(display.cores(), command), -1, {host.path_entry()});
  wait_for_title(display, kConnectedTitle, started);
  return child;
}

// Resident set in KiB of one process, or of it and all its descendants.
long resident_kib(pid_t pid, bool with_descendants) {
  long total = 0;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) total += std::stol(line.substr(6));
  }
  if (!with_descendants) return total;
  std::ifstream tasks("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                      "/children");
  for (pid_t child; tasks >> child;) total += resident_kib(child, true);
  return total;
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

struct Sample {
  double paint_ms;  // first paint (bare) or first menu drawn (console)
  double native_mib;
  double web_mib;
  double tree_mib;  // with the network process and any other helper
};

Sample memory_of(pid_t pid, double paint_ms) {
  constexpr double kKibPerMib = 1024.0;
  return {paint_ms, static_cast<double>(resident_kib(pid, false)) / kKibPerMib,
          static_cast<double>(resident_kib(web_process(pid), false)) / kKibPerMib,
          static_cast<double>(resident_kib(pid, true)) / kKibPerMib};
}

Sample bare_first_paint(Display& display) {
  const auto started = Clock::now();
  const auto child = spawn({BARE_WEBVIEW});
  wait_for_paint(display, BARE_WEBVIEW, started);
  const double paint_ms = milliseconds_since(started);
  std::this_thread::sleep_for(kSettleBeforeMemory);
  const Sample sample = memory_of(child->pid(), paint_ms);
  child->kill();
  std::this_thread::sleep_for(200ms);  // let the screen clear before the next start
  return sample;
}

// The console connected to the host: the first menu is drawn once the page shows the host's
// state in its title and the window has been redrawn after that.
Sample console_first_menu(Display& display) {
  LocalHost host;
  const auto started = Clock::now();
  const auto child = spawn({CONSOLE_PROGRAM}, -1, {host.path_entry()});
  wait_for_title(display, kConnectedTitle, started);
  const auto shown = display.window();
  const auto before =
      shown ? display.capture(*shown, 0, 0, kWindowWidthPx, kWindowHeightPx) : std::nullopt;
  while (shown && before) {
    const auto now = display.capture(*shown, 0, 0, kWindowWidthPx, kWindowHeightPx);
    if (!now || now->values != before->values) break;
    if (Clock::now() - started > kPaintLimit) throw std::runtime_error("the menu was not drawn");
    std::this_thread::sleep_for(kPollInterval);
  }
  const double menu_ms = milliseconds_since(started);
  std::this_thread::sleep_for(kSettleBeforeMemory);
  const Sample sample = memory_of(child->pid(), menu_ms);
  child->kill();
  std::this_thread::sleep_for(200ms);
  return sample;
}

void BM_StartupToFirstMenu(benchmark::State& state) {
  Display display;
  Sample console{}, bare{};
  double load = 0;
  for (auto _ : state) {
    load += load_average();
    const Sample b = bare_first_paint(display);
    const Sample c = console_first_menu(display);
    state.SetIterationTime(c.paint_ms / 1000.0);
    for (auto [sum, one] : {std::pair{&console, &c}, std::pair{&bare, &b}}) {
      sum->paint_ms += one->paint_ms;
      sum->native_mib += one->native_mib;
      sum->web_mib += one->web_mib;
      sum->tree_mib += one->tree_mib;
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["console_menu_ms"] = console.paint_ms / n;
  state.counters["bare_paint_ms"] = bare.paint_ms / n;
  state.counters["time_ratio"] = console.paint_ms / bare.paint_ms;
  state.counters["console_native_MiB"] = console.native_mib / n;
  state.counters["console_web_MiB"] = console.web_mib / n;
  state.counters["console_tree_MiB"] = console.tree_mib / n;
  state.counters["bare_native_MiB"] = bare.native_mib / n;
  state.counters["bare_web_MiB"] = bare.web_mib / n;
  state.counters["bare_tree_MiB"] = bare.tree_mib / n;
  state.counters["load_avg"] = load / n;
}
BENCHMARK(BM_StartupToFirstMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Idle cost: the console connected to the host, which the page polls every 100 ms (and
// controller_state every 35 ms) while nothing on screen changes but the background scene. CPU
// time is user plus system time from /proc: of the program's own process, of its WebKit web
// process, and of its whole process tree (with the network process and the host's session
// tool). Four consoles in each round: the shipped one focused without input, the same one
// once another window has the focus, one started with --scene=still (what the desktop's
// reduced motion gives) and one with --scene=off; beside them the bare window showing the same
// page and scene without the bridge.
constexpr auto kIdleSettle = 10s;
constexpr auto kUnwatchedSettle = 5s;
constexpr auto kIdleWindow = 20s;

double cpu_seconds(pid_t pid) {
  // Fields 14 and 15 of /proc/<pid>/stat, after the parenthesised command name.
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (stat.empty()) return 0;
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process and all its descendants, whichever of its threads started them.
std::vector<pid_t> process_tree(pid_t pid) {
  std::vector<pid_t> tree{pid};
  std::error_code ignored;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) {
      for (pid_t below : process_tree(child)) tree.push_back(below);
    }
  }
  return tree;
}

// CPU seconds of all the processes of a tree.
double tree_cpu_seconds(const std::vector<pid_t>& tree) {
  double sum = 0;
  for (pid_t member : tree) sum += cpu_seconds(member);
  return sum;
}

struct IdleCost {
  double native_percent = 0;  // of one core
  double web_percent = 0;
  double tree_percent = 0;
  double scene_fps = 0;  // scene frames the window showed per second
  double scene_gap_p95_ms = 0;
};

// What the running program costs over the idle window.
IdleCost measure_idle(pid_t pid, FrameWatch* frames) {
  const pid_t web_pid = web_process(pid);
  const std::vector<pid_t> tree = process_tree(pid);
  const double native_before = cpu_seconds(pid);
  const double web_before = cpu_seconds(web_pid);
  const double tree_before = tree_cpu_seconds(tree);
  if (frames != nullptr) frames->reset();
  const auto from = Clock::now();
  if (frames != nullptr) {
    while (Clock::now() - from < kIdleWindow) frames->wait(100ms);
  } else {
    std::this_thread::sleep_for(kIdleWindow);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  return {100.0 * (cpu_seconds(pid) - native_before) / seconds,
          100.0 * (cpu_seconds(web_pid) - web_before) / seconds,
          100.0 * (tree_cpu_seconds(tree) - tree_before) / seconds,
          frames != nullptr ? frames->scene_frames / seconds : 0,
          frames != nullptr ? frames->scene_gap_p95_ms() : 0};
}

IdleCost bare_idle(Display& display) {
  const auto started = Clock::now();
  const auto child = spawn(pinned(display.cores(), {BARE_WEBVIEW}));
  wait_for_paint(display, BARE_WEBVIEW, started);
  std::this_thread::sleep_for(kIdleSettle);
  const IdleCost cost = measure_idle(child->pid(), nullptr);
  child->kill();
  std::this_thread::sleep_for(200ms);
  return cost;
}

// The console with `arguments`, connected, focused and left alone: its cost, then (with
// `unwatched`) its cost once another window has taken the focus.
std::pair<IdleCost, IdleCost> console_idle(Display& display, const LocalHost& host,
                                           const std::vector<std::string>& arguments,
                                           bool unwatched) {
  const auto child = connected_console(display, host, arguments);
  const ::Window window = *display.window();
  display.focus(window);
  FrameWatch frames(display, window);
  std::this_thread::sleep_for(kIdleSettle);
  std::pair<IdleCost, IdleCost> costs{measure_idle(child->pid(), &frames), {}};
  if (unwatched) {
    display.focus_away();
    std::this_thread::sleep_for(kUnwatchedSettle);
    costs.second = measure_idle(child->pid(), &frames);
  }
  child->kill();
  std::this_thread::sleep_for(200ms);
  return costs;
}

// Argument 1: on two cores; 0: on all of them.
void BM_IdleCpu(benchmark::State& state) {
  Display display(state.range(0) == 1 ? Cores::kTwo : Cores::kAll);
  LocalHost host;
  IdleCost shipped{}, unwatched{}, still{}, off{}, bare{};
  double load = 0;
  auto add = [](IdleCost& sum, const IdleCost& one) {
    sum.native_percent += one.native_percent;
    sum.web_percent += one.web_percent;
    sum.tree_percent += one.tree_percent;
    sum.scene_fps += one.scene_fps;
    sum.scene_gap_p95_ms += one.scene_gap_p95_ms;
  };
  for (auto _ : state) {
    load += load_average();
    const auto [focused, away] = console_idle(display, host, {}, true);
    add(shipped, focused);
    add(unwatched, away);
    add(still, console_idle(display, host, {"--scene=still"}, false).first);
    add(off, console_idle(display, host, {"--scene=off"}, false).first);
    add(bare, bare_idle(display));
    load += load_average();
    state.SetIterationTime(std::chrono::duration<double>(kIdleWindow).count());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["console_tree_pct"] = shipped.tree_percent / n;
  state.counters["console_tree_unwatched_pct"] = unwatched.tree_percent / n;
  state.counters["console_tree_still_pct"] = still.tree_percent / n;
  state.counters["console_tree_off_pct"] = off.tree_percent / n;
  state.counters["scene_fps"] = shipped.scene_fps / n;
  state.counters["scene_gap_p95_ms"] = shipped.scene_gap_p95_ms / n;
  state.counters["unwatched_scene_fps"] = unwatched.scene_fps / n;
  state.counters["still_scene_fps"] = still.scene_fps / n;
  state.counters["off_scene_fps"] = off.scene_fps / n;
  state.counters["console_native_pct"] = shipped.native_percent / n;
  state.counters["console_web_pct"] = shipped.web_percent / n;
  state.counters["off_native_pct"] = off.native_percent / n;
  state.counters["off_web_pct"] = off.web_percent / n;
  state.counters["bare_native_pct"] = bare.native_percent / n;
  state.counters["bare_web_pct"] = bare.web_percent / n;
  state.counters["load_avg"] = load / (2 * n);
}
BENCHMARK(BM_IdleCpu)->Apply(on_all_and_two_cores)->Unit(benchmark::kSecond);

// What one scene frame costs the whole process tree: the console focused on the room without
// input, its tree's CPU time beyond that of --scene=off divided by the scene frames the window
// showed, with --scene=full (a frame on every animation frame the engine gives it) and as
// shipped (paced). The figure the pacing spends its budget on; argument as for BM_IdleCpu.
void BM_SceneFrameCost(benchmark::State& state) {
  Display display(state.range(0) == 1 ? Cores::kTwo : Cores::kAll);
  LocalHost host;
  IdleCost full{}, shipped{}, off{};
  double load = 0;
  for (auto _ : state) {
    load += load_average();
    full = console_idle(display, host, {"--scene=full"}, false).first;
    shipped = console_idle(display, host, {}, false).first;
    off = console_idle(display, host, {"--scene=off"}, false).first;
    load += load_average();
    state.SetIterationTime(std::chrono::duration<double>(kIdleWindow).count());
  }
  auto per_frame = [&](const IdleCost& cost) {
    return cost.scene_fps > 0 ? 10.0 * (cost.tree_percent - off.tree_percent) / cost.scene_fps : 0;
  };
  state.counters["full_tree_pct"] = full.tree_percent;
  state.counters["full_scene_fps"] = full.scene_fps;
  state.counters["full_ms_per_frame"] = per_frame(full);
  state.counters["tree_pct"] = shipped.tree_percent;
  state.counters["scene_fps"] = shipped.scene_fps;
  state.counters["scene_gap_p95_ms"] = shipped.scene_gap_p95_ms;
  state.counters["ms_per_frame"] = per_frame(shipped);
  state.counters["off_tree_pct"] = off.tree_percent;
  state.counters["load_avg"] = load / 2;
}
BENCHMARK(BM_SceneFrameCost)->Apply(on_all_and_two_cores)->Unit(benchmark::kSecond);

// The scene benchmark's frames in the console itself: the harness page (page/tests, built by
// `node tests/run-browser.mjs --bench`) over the built page, packed as a UI release that the
// host offers. The console takes it on its first sync, the harness confirms itself, measures,
// and puts its result in the page title, which the console shows as the window's title.
void BM_SceneInConsole(benchmark::State& state) {
  const std::filesystem::path harness = HARNESS_DIR;
  if (!std::filesystem::exists(harness / "index.html")) {
    state.SkipWithError("no harness: run `cd page && node tests/run-browser.mjs --bench` first");
    return;
  }
  Display display;
  LocalHost host;
  const auto page = host.directory() / "page";
  std::filesystem::copy(PAGE_DIST, page, std::filesystem::copy_options::recursive);
  std::filesystem::copy(
      harness, page,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  test_support::Child pack({MAKE_UI_BUNDLE, "pack", page.string(), "-o",
                            (host.directory() / "releases" / "harness.json").string()});
  if (pack.wait() != 0) throw std::runtime_error("make-ui-bundle pack failed");

  Json result;
  double load = 0;
  for (auto _ : state) {
    load += load_average();
    const auto started = Clock::now();
    const auto child = spawn({CONSOLE_PROGRAM}, -1, {host.path_entry()});
    const std::string title = wait_for_title(display, "done ", started, 400s);
    state.SetIterationTime(milliseconds_since(started) / 1000.0);
    child->kill();
    result = Json::parse(title.substr(5));
    if (!result.is_array()) throw std::runtime_error("the harness failed: " + title);
    std::this_thread::sleep_for(200ms);
  }
  for (const Json& screen : result) {
    std::string name = screen.at("name").get<std::string>();
    std::ranges::replace(name, ' ', '_');
    for (const char* mode : {"naive", "batched"}) {
      const Json& numbers = screen.at(mode);
      state.counters[name + "_" + mode + "_draws"] = numbers.at("drawCalls").get<double>();
      state.counters[name + "_" + mode + "_ms"] = numbers.at("ms").get<double>();
    }
    state.counters[name + "_nodes"] = screen.at("batched").at("nodes").get<double>();
  }
  state.counters["load_avg"] = load / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SceneInConsole)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Key-to-screen latency: the console on the room page, Down and Up pressed in turn through
// XTest; each press moves the selection between the first two rows, whose help text below the
// menu changes with it. The time runs from the press until the window shows a different help
// text (the window is read again after every frame it shows). The shipped console and one with
// --scene=off take turns in the same run; beside them, over the same transport (the `ssh` that
// starts gui-session), the link's own round trip for the same events.
constexpr int kPresses = 40;
constexpr auto kBetweenPresses = 400ms;
constexpr auto kKeyLimit = 5s;
// The help text's box in window pixels (the game screen scaled into the 1100 × 720 window).
constexpr int kHelpX = 90, kHelpY = 495, kHelpWidth = 920, kHelpHeight = 75;
// Light pixels: the text, not the darker scene behind it.
constexpr unsigned kTextLevel = 150;
constexpr std::size_t kChangedPixels = 200;

std::vector<bool> text_mask(const Pixels& pixels) {
  std::vector<bool> mask;
  mask.reserve(pixels.values.size());
  for (unsigned long value : pixels.values) {
    const unsigned red = (value >> 16) & 0xff, green = (value >> 8) & 0xff, blue = value & 0xff;
    mask.push_back(std::min({red, green, blue}) > kTextLevel);
  }
  return mask;
}

std::size_t differing(const std::vector<bool>& a, const std::vector<bool>& b) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i] ? 1 : 0;
  return count;
}

struct Percentiles {
  double p50;
  double p95;
};

Percentiles percentiles(std::vector<double> values) {
  std::ranges::sort(values);
  auto at = [&](double fraction) {
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
  };
  return {at(0.5), at(0.95)};
}

// The link's round trip: session events (down, then up, as the key presses send them) written
// to a connection of our own and their answers read.
std::vector<double> link_round_trips(const LocalHost& host, int count) {
  test_support::Child link({host.ssh()}, {.input = test_support::Stream::kPipe});
  auto exchange = [&](const Json& request) {
    link.write_all(request.dump() + "\n");
    const Json answer = Json::parse(link.read_line());
    if (!answer.value("ok", false)) throw std::runtime_error("host: " + answer.dump());
    return answer.at("value");
  };
  Json context = exchange({{"op", "session"}}).at("menu").at("context");
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const Json event{{"action", i % 2 == 0 ? "down" : "up"},
                     {"instance", "link-round-trip"},
                     {"sequence", i + 1},
                     {"context", context}};
    const auto started = Clock::now();
    context = exchange({{"op", "session"}, {"event", event}}).at("menu").at("context");
    times.push_back(milliseconds_since(started));
  }
  link.close_input();
  return times;
}

struct KeyRun {
  std::vector<double> key_ms;
  double scene_fps = 0;     // scene frames the window showed per second while keys were pressed
  double tree_percent = 0;  // of one core, the whole process tree's, meanwhile
};

KeyRun key_presses(Display& display, const LocalHost& host,
                   const std::vector<std::string>& arguments) {
  const auto child = connected_console(display, host, arguments);
  std::this_thread::sleep_for(2s);  // the first menu's intro
  const ::Window window = *display.window();
  display.focus(window);
  FrameWatch frames(display, window);
  frames.reset();
  const std::vector<pid_t> tree = process_tree(child->pid());
  const double tree_before = tree_cpu_seconds(tree);
  const auto from = Clock::now();
  KeyRun run;
  for (int i = 0; i < kPresses; ++i) {
    const auto before = display.capture(window, kHelpX, kHelpY, kHelpWidth, kHelpHeight);
    if (!before) throw std::runtime_error("cannot read the window");
    const auto mask = text_mask(*before);
    const auto pressed = Clock::now();
    display.press(window, i % 2 == 0 ? XK_Down : XK_Up);
    for (;;) {
      if (!frames.wait(100ms)) {
        if (Clock::now() - pressed > kKeyLimit) throw std::runtime_error("no redraw after a key");
        continue;
      }
      const auto now = display.capture(window, kHelpX, kHelpY, kHelpWidth, kHelpHeight);
      if (now && differing(text_mask(*now), mask) > kChangedPixels) break;
    }
    run.key_ms.push_back(milliseconds_since(pressed));
    const auto rest = Clock::now() + kBetweenPresses;
    while (Clock::now() < rest)
      frames.wait(std::chrono::duration_cast<std::chrono::milliseconds>(rest - Clock::now()));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  run.scene_fps = frames.scene_frames / seconds;
  run.tree_percent = 100.0 * (tree_cpu_seconds(tree) - tree_before) / seconds;
  child->kill();
  std::this_thread::sleep_for(200ms);
  return run;
}

// Argument as for BM_IdleCpu.
void BM_KeyToScreen(benchmark::State& state) {
  Display display(state.range(0) == 1 ? Cores::kTwo : Cores::kAll);
  LocalHost host;
  KeyRun shipped, off;
  std::vector<double> link_ms;
  double load = 0;
  for (auto _ : state) {
    load += load_average();
    link_ms = link_round_trips(host, kPresses);
    shipped = key_presses(display, host, {});
    off = key_presses(display, host, {"--scene=off"});
    state.SetIterationTime(percentiles(shipped.key_ms).p50 / 1000.0);
    load += load_average();
  }
  const Percentiles key = percentiles(shipped.key_ms), off_key = percentiles(off.key_ms),
                    link = percentiles(link_ms);
  state.counters["key_p50_ms"] = key.p50;
  state.counters["key_p95_ms"] = key.p95;
  state.counters["off_key_p50_ms"] = off_key.p50;
  state.counters["off_key_p95_ms"] = off_key.p95;
  state.counters["link_p50_ms"] = link.p50;
  state.counters["link_p95_ms"] = link.p95;
  state.counters["scene_fps"] = shipped.scene_fps;
  state.counters["off_scene_fps"] = off.scene_fps;
  state.counters["tree_pct"] = shipped.tree_percent;
  state.counters["off_tree_pct"] = off.tree_percent;
  // Goal: the scene costs a key press at most one 60 Hz frame (16.7 ms) at the 95th percentile.
  state.counters["p95_over_off_ms"] = key.p95 - off_key.p95;
  state.counters["load_avg"] = load / (2 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_KeyToScreen)->Apply(on_all_and_two_cores)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
