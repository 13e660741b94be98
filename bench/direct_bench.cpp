// Opening a direct session (TCP, handshake, host-key check, key login, exec of the tool, one
// exchange, close) against the local test sshd, beside the system ssh client doing the same
// work: spawned, logged in with the same key, one request line through the same tool.
//
// Both are measured in the same run, alternately, so a noisy machine affects both alike.
// Reported per iteration: direct_ms, ssh_ms and ratio = direct / ssh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/direct.hpp"
#include "tools/local_sshd/process.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kHostName = "bench-host";

// ssh -T yrn@bench-host <tool command>, one request line in, one response line out.
std::string ssh_exchange(const std::string& ssh, const std::string& key, std::string_view request) {
  test_support::Child child(
      {ssh, "-T", "-o", "BatchMode=yes", "-i", key, "yrn@" + std::string(kHostName),
       std::string(control::tool_command_for("yrn"))},
      {.input = test_support::Stream::kPipe});
  child.write_all(request);
  std::string response = child.read_line();
  child.close_input();  // the tool sees end of input and ssh exits
  child.wait();
  return response;
}

void BM_ConnectBesideSystemSsh(benchmark::State& state) {
  if (auto why = test_support::SshServer::unavailable_reason(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  test_support::SshServer server;
  server.set_tool(test_support::write_echo_tool(server.dir()).string());
  test_support::SshClientDir client(server, kHostName);
  const std::string fingerprint = server.fingerprint(test_support::HostKeyType::kEd25519);
  const std::string key = server.client_key().string();
  const control::Json snapshot{{"op", "snapshot"}};

  double direct_seconds = 0;
  double ssh_seconds = 0;
  for (auto _ : state) {
    const auto direct_start = Clock::now();
    {
      auto link = control::connect({"127.0.0.1", server.port(), "yrn", fingerprint, "", key});
      if (!link) {
        state.SkipWithError(link.error().c_str());
        return;
      }
      auto answer = (*link)->request(snapshot, nullptr);
      if (!answer) {
        state.SkipWithError(answer.error().c_str());
        return;
      }
      benchmark::DoNotOptimize(answer);
    }  // the link is discarded: channel, session and socket closed
    const auto ssh_start = Clock::now();
    const std::string response = ssh_exchange(client.ssh_program().string(), key,
                                              R"({"op":"snapshot"})"
                                              "\n");
    const auto ssh_end = Clock::now();
    if (response != R"({"ok":true,"value":{"op":"snapshot"}})"
                    "\n") {
      state.SkipWithError(("system ssh answered: " + response).c_str());
      return;
    }
    const double direct = std::chrono::duration<double>(ssh_start - direct_start).count();
    direct_seconds += direct;
    ssh_seconds += std::chrono::duration<double>(ssh_end - ssh_start).count();
    state.SetIterationTime(direct);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["direct_ms"] = 1e3 * direct_seconds / iterations;
  state.counters["ssh_ms"] = 1e3 * ssh_seconds / iterations;
  state.counters["ratio"] = direct_seconds / ssh_seconds;
}
BENCHMARK(BM_ConnectBesideSystemSsh)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
