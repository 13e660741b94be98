// gui-session's throughput: round trips of session polls and of session events (one line
// written, its answer read, as the console does) against `cat` echoing the same lines, in the
// same run. Reports requests per second, the ratio to the echo (goal: at most 2) and the size
// of a typical session response. The tool serves a console that has reported itself, as every
// console does, so that its polls keep the console's last request for operators.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/line_child.hpp"
#include "common/json.hpp"

namespace {

using bench::LineChild;
using common::Json;

std::string state_dir() {
  static const std::string dir = [] {
    char name[] = "/tmp/gui-session-bench-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
    return std::string(name);
  }();
  return dir;
}

const std::string kPoll = "{\"op\":\"session\"}\n";

// An event line for the console with this sequence; "down" and "up" alternate, so that every
// event changes the state and is stored.
std::string event_line(const Json& context, long long sequence) {
  return common::compact_json({{"op", "session"},
                               {"event",
                                {{"action", sequence % 2 ? "down" : "up"},
                                 {"instance", "bench"},
                                 {"sequence", sequence},
                                 {"context", context}}}}) +
         "\n";
}

void run(benchmark::State& state, bool tool, bool events) {
  LineChild child(tool ? std::vector<std::string>{GUI_SESSION_PROGRAM, "--state-dir", state_dir()}
                       : std::vector<std::string>{"cat"});
  LineChild session({GUI_SESSION_PROGRAM, "--state-dir", state_dir()});
  // As a console does first: its tool then keeps the console's mark of presence up to date.
  if (tool) {
    child.round_trip(
        R"({"op":"ui_ready","instance":"bench","version":"v","page":"room","input_mode":"keyboard"})"
        "\n");
  }
  const Json first = Json::parse(session.round_trip(kPoll));
  Json context = first["value"]["menu"]["context"];
  long long sequence = 1'000'000'000LL + static_cast<long long>(getpid()) * 100'000;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string line = events ? event_line(context, ++sequence) : kPoll;
    const std::string answer = child.round_trip(line);
    if (tool && events) context = Json::parse(answer)["value"]["menu"]["context"];
    bytes = answer.size();
  }
  state.counters["requests_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["response_bytes"] = static_cast<double>(bytes);
}

void BM_PollGuiSession(benchmark::State& state) { run(state, true, false); }
void BM_PollCatEcho(benchmark::State& state) { run(state, false, false); }
void BM_EventGuiSession(benchmark::State& state) { run(state, true, true); }
void BM_EventCatEcho(benchmark::State& state) { run(state, false, true); }

BENCHMARK(BM_PollGuiSession)->UseRealTime();
BENCHMARK(BM_PollCatEcho)->UseRealTime();
BENCHMARK(BM_EventGuiSession)->UseRealTime();
BENCHMARK(BM_EventCatEcho)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
