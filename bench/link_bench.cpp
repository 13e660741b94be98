// Round trip of a small request on a Link::Client whose child is a local echo tool, against a
// raw pipe round trip of the same bytes to the same echo program, measured alternately in
// the same run. The link's extra cost is the client worker's hand-off, encoding and
// interpretation; the goal is a median ratio of at most 1.3.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/client.hpp"
#include "tests/support/fake_ssh.hpp"
#include "tools/local_sshd/process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// fake_tool in echo mode on two plain pipes, driven directly by the benchmark's thread.
class RawEcho {
 public:
  // Writes the line and reads until the answer's LF.
  std::size_t round_trip(const std::string& line) {
    child_.write_all(line);
    std::size_t total = 0;
    for (;;) {
      const ssize_t n = read(child_.output(), buffer_, sizeof buffer_);
      if (n <= 0) throw std::runtime_error("read");
      total += static_cast<std::size_t>(n);
      if (buffer_[n - 1] == '\n') return total;
    }
  }

 private:
  test_support::Child child_{{test_support::fake_tool_path().string(), "echo"},
                             {.input = test_support::Stream::kPipe}};
  char buffer_[8'192]{};
};

double median(std::vector<double> samples) {
  const auto middle = static_cast<std::ptrdiff_t>(samples.size() / 2);
  std::nth_element(samples.begin(), samples.begin() + middle, samples.end());
  return samples[samples.size() / 2];
}

void LinkRoundTripVersusRawPipe(benchmark::State& state) {
  test_support::FakeSsh fake({"echo"});
  auto link = control::start_client_link({.program = fake.program().string(), .host = "bench"});
  if (!link) {
    state.SkipWithError(link.error().c_str());
    return;
  }
  RawEcho raw;
  const control::Json request =
      control::Json::parse(R"({"event":{"action":"up","sequence":1},"op":"session"})");
  const std::string line = common::compact_json(request) + "\n";
  for (int i = 0; i < 100; ++i) {  // both children warm, their pages touched
    benchmark::DoNotOptimize((*link)->request(request, nullptr));
    benchmark::DoNotOptimize(raw.round_trip(line));
  }

  std::vector<double> link_us;
  std::vector<double> raw_us;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto reply = (*link)->request(request, nullptr);
    const auto middle = Clock::now();
    benchmark::DoNotOptimize(raw.round_trip(line));
    const auto end = Clock::now();
    if (!reply) {
      state.SkipWithError(reply.error().c_str());
      return;
    }
    const std::chrono::duration<double, std::micro> link_time = middle - start;
    const std::chrono::duration<double, std::micro> raw_time = end - middle;
    link_us.push_back(link_time.count());
    raw_us.push_back(raw_time.count());
    state.SetIterationTime(link_time.count() / 1e6);
  }
  const double link_median = median(link_us);
  const double raw_median = median(raw_us);
  state.counters["link_median_us"] = link_median;
  state.counters["raw_median_us"] = raw_median;
  state.counters["ratio"] = link_median / raw_median;
}

BENCHMARK(LinkRoundTripVersusRawPipe)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(5'000);

}  // namespace

BENCHMARK_MAIN();
