// Peak memory of the console while it takes a UI bundle reply at the longest a link reads
// (control::kMaxUiReplyBytes, 64 MiB) and one byte over it: the response line read from a
// socket, parsed and verified into a release, as sync_ui does. Each case runs in a child
// process of its own, which reports how far its peak resident size (VmHWM, and VmRSS sampled
// every 0.2 ms) rose above its size at the start, as a multiple of the bound (counter
// "peak_vs_bound"; the goal is at most 3). The reply is made and written by the parent, so its own
// copy is not counted.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/json.hpp"
#include "control/framing.hpp"
#include "uisync/bundle.hpp"

namespace {

using common::Json;

// A field of /proc/self/status in kB.
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    long value = 0;
    if (name == field + ":" && status >> value) return value;
    status.ignore(4096, '\n');
  }
  return -1;
}

// Deterministic incompressible bytes (xorshift).
std::string pseudo_random(std::size_t n, std::uint32_t seed) {
  std::string out(n, '\0');
  for (auto& c : out) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

// The reply line to {"op":"ui"}: a valid bundle of `files` files sharing `data_bytes`, padded
// with a member the console ignores to exactly `line_bytes`, LF included.
std::string bundle_reply(std::size_t files, std::size_t data_bytes, std::size_t line_bytes) {
  uisync::FileMap map{{"index.html", "<!doctype html>"}};
  for (std::size_t i = 1; i < files; ++i) {
    map.emplace("assets/part-" + std::to_string(i) + ".js",
                pseudo_random(data_bytes / (files - 1), static_cast<std::uint32_t>(i)));
  }
  Json response{{"ok", true}, {"value", uisync::make_bundle(map)}};
  const std::size_t unpadded = common::compact_json(response).size() + 1;
  const std::size_t overhead = std::string(R"(,"pad":"")").size();
  if (line_bytes < unpadded + overhead) throw std::runtime_error("bundle too large for the line");
  response["value"]["pad"] = std::string(line_bytes - unpadded - overhead, 'p');
  std::string line = common::compact_json(response) + "\n";
  if (line.size() != line_bytes) throw std::runtime_error("padding missed the size");
  return line;
}

struct Outcome {
  double peak_vs_bound = 0;
  bool verified = false;
};

// Reads and verifies the reply in a child process, started before the parent makes the reply
// and writes it, so that nothing of the parent's making is in the child's memory.
Outcome take_reply_in_child(const std::function<std::string()>& make_line) {
  int sockets[2];
  int result[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0 || ::pipe(result) != 0) {
    throw std::runtime_error("no socket");
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(sockets[0]);
    const long start_kb = status_kb("VmRSS");
    // The kernel's high-water mark may miss a peak that a freed buffer gave back at once, so
    // the resident size is also sampled while the reply is taken.
    std::atomic<bool> done{false};
    std::atomic<long> sampled_kb{start_kb};
    std::thread sampler([&] {
      while (!done) {
        sampled_kb = std::max(sampled_kb.load(), status_kb("VmRSS"));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    control::LineReader reader([fd = sockets[1]](char* buffer, std::size_t capacity) {
      const ssize_t n = ::read(fd, buffer, capacity);
      return common::Result<std::size_t>(n < 0 ? 0 : static_cast<std::size_t>(n));
    });
    const Json request{{"op", "ui"}};
    auto reply = control::read_response(reader, nullptr, control::reply_limit_for(request));
    Outcome outcome;
    if (reply) outcome.verified = uisync::verify_bundle(std::move(*reply)).has_value();
    done = true;
    sampler.join();
    const long peak_kb = std::max(sampled_kb.load(), status_kb("VmHWM"));
    outcome.peak_vs_bound = static_cast<double>(peak_kb - start_kb) * 1024.0 /
                            static_cast<double>(control::kMaxUiReplyBytes);
    (void)!::write(result[1], &outcome, sizeof outcome);
    ::_exit(0);
  }
  ::close(sockets[1]);
  ::close(result[1]);
  const std::string line = make_line();
  for (std::string_view rest = line; !rest.empty();) {
    const ssize_t n = ::write(sockets[0], rest.data(), rest.size());
    if (n <= 0) break;  // the reader stopped at the bound and closed its end
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(sockets[0]);
  Outcome outcome;
  (void)!::read(result[0], &outcome, sizeof outcome);
  ::close(result[0]);
  ::waitpid(child, nullptr, 0);
  return outcome;
}

// args: files, line bytes relative to the bound (0 = at the bound, 1 = one byte over).
void BM_UiReplyPeakMemory(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  const std::size_t line_bytes =
      control::kMaxUiReplyBytes + static_cast<std::size_t>(state.range(1));
  // As much file data as fits the line in base64 with room for the records.
  const auto make_line = [&] {
    return bundle_reply(files, uisync::kMaxBundleBytes - (2 << 20), line_bytes);
  };
  Outcome outcome;
  for (auto _ : state) outcome = take_reply_in_child(make_line);
  state.counters["peak_vs_bound"] = outcome.peak_vs_bound;
  state.counters["verified"] = outcome.verified ? 1 : 0;
}

}  // namespace

// Many files as a page has them, and one file holding nearly all the data; at the bound and
// one byte over it.
BENCHMARK(BM_UiReplyPeakMemory)
    ->Args({48, 0})
    ->Args({48, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
