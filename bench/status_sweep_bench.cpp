// vantelo-console --status over 50 names of one local sshd (the real gui-session behind each),
// with --jobs 1 and --jobs 8 in turn in the same run: what capped concurrency buys.
//
// Reported per iteration: jobs1_s and jobs8_s (wall time of the whole sweep) and
// ratio = jobs8 / jobs1; the ideal is about 1/8 plus one connection's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/shell/real_tool.hpp"
#include "tools/local_sshd/process.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kHosts = 50;

// One sweep's wall time in seconds; empty output or a host not reached is an error.
double sweep_seconds(const test_support::SshClientDir& client,
                     const std::vector<std::string>& hosts, const std::string& jobs,
                     std::string& failure) {
  std::vector<std::string> command{"env",      "-u",     "DISPLAY", CONSOLE_PROGRAM,
                                   "--status", "--jobs", jobs};
  command.insert(command.end(), hosts.begin(), hosts.end());
  const auto start = Clock::now();
  test_support::Child child(
      command,
      {.environment = {test_support::ScopedPath::prepended(client.bin_dir()).insert(0, "PATH=")}});
  const std::string output = child.read_to_end();
  const int status = child.wait();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0)
    failure = "--jobs " + jobs + " exited with " + std::to_string(status) + ":\n" + output;
  return seconds;
}

void BM_SweepFiftyHosts(benchmark::State& state) {
  if (auto why = test_support::SshServer::unavailable_reason(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  test_support::SshServer server;
  shell::testing::serve_real_tool(
      server, R"({"state_dir": ")" + shell::testing::writable_state_dir(server) + R"("})");
  std::vector<test_support::SshAlias> aliases;
  std::vector<std::string> hosts;
  for (int i = 0; i < kHosts; ++i) {
    hosts.push_back("fleet-" + std::to_string(i));
    aliases.push_back({.name = hosts.back(), .server = &server});
  }
  test_support::SshClientDir client(aliases, server.known_hosts());

  double one_at_a_time = 0;
  double eight_at_once = 0;
  for (auto _ : state) {
    std::string failure;
    const double one = sweep_seconds(client, hosts, "1", failure);
    const double eight = sweep_seconds(client, hosts, "8", failure);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      return;
    }
    one_at_a_time += one;
    eight_at_once += eight;
    state.SetIterationTime(eight);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["jobs1_s"] = one_at_a_time / iterations;
  state.counters["jobs8_s"] = eight_at_once / iterations;
  state.counters["ratio"] = eight_at_once / one_at_a_time;
}
BENCHMARK(BM_SweepFiftyHosts)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
