// UI bundle verification throughput against the cost it cannot avoid: OpenSSL SHA-256 over
// the same decoded bytes, measured in the same run. The bundle is about 5 MB of page files:
// one large script, a stylesheet, the page shell and many images, all generated
// deterministically. The counter "vs_sha256" is verification throughput divided by the hash's.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "common/digest.hpp"
#include "common/json.hpp"
#include "uisync/bundle.hpp"

namespace {

using common::Json;

// CPU time of this thread: the machine may be busy with other work, and a ratio of two wall
// times taken at different moments would measure that instead.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A deterministic byte stream (xorshift), so every run measures the same bundle.
class Bytes {
 public:
  std::string next(std::size_t n) {
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(step() >> 24);
    return out;
  }
  std::uint32_t step() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  std::uint32_t state_ = 2463534242u;
};

uisync::FileMap page_files() {
  Bytes bytes;
  uisync::FileMap files;
  std::string script;
  while (script.size() < 2'000'000) {
    script += "export function f" + std::to_string(bytes.step() % 100'000) +
              "(a, b) { return a * " + std::to_string(bytes.step() % 977) + " + b; }\n";
  }
  files["assets/index-Bn4c1x9Q.js"] = std::move(script);
  files["assets/index-Q2c8aLx1.css"] = std::string(60'000, ' ') + "body{color:#a6afb0}";
  files["index.html"] = "<!doctype html><title>Console</title><div id=\"game-screen\"></div>";
  for (int i = 0; i < 120; ++i) {
    files["game/floor-" + std::to_string(100 + i) + ".png"] = bytes.next(24'000);
  }
  return files;
}

struct Fixture {
  Fixture() : files(page_files()), bundle(uisync::make_bundle(files)) {
    for (const auto& [path, data] : files) decoded_bytes += data.size();
    reply_line = common::compact_json(Json{{"ok", true}, {"value", bundle}}) + "\n";
  }
  uisync::FileMap files;
  Json bundle;
  std::string reply_line;
  std::size_t decoded_bytes = 0;
};

const Fixture& fixture() {
  static const Fixture instance;
  return instance;
}

// Seconds per byte of SHA-256 over the decoded files, measured now.
double sha256_seconds_per_byte() {
  const auto& f = fixture();
  const double start = thread_seconds();
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& [path, data] : f.files) benchmark::DoNotOptimize(common::sha256(data).value());
  }
  return (thread_seconds() - start) / (static_cast<double>(f.decoded_bytes) * kRounds);
}

void report(benchmark::State& state, double seconds) {
  const auto& f = fixture();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.decoded_bytes));
  const double per_byte = seconds / (static_cast<double>(state.iterations()) * f.decoded_bytes);
  state.counters["vs_sha256"] = sha256_seconds_per_byte() / per_byte;
}

// The baseline: SHA-256 over every decoded file.
void BM_Sha256OfDecodedFiles(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    for (const auto& [path, data] : f.files) benchmark::DoNotOptimize(common::sha256(data).value());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.decoded_bytes));
}

// Runs work(input) once per iteration on an input that prepare() makes outside the
// measurement, then reports the rate and the ratio to SHA-256.
template <class Prepare, class Work>
void run_measured(benchmark::State& state, Prepare prepare, Work work) {
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto input = prepare();
    state.ResumeTiming();
    const double start = thread_seconds();
    auto result = work(std::move(input));
    seconds += thread_seconds() - start;
    benchmark::DoNotOptimize(result);
  }
  report(state, seconds);
}

common::Result<uisync::UiRelease> verified(benchmark::State& state, Json bundle) {
  auto release = uisync::verify_bundle(std::move(bundle));
  if (!release) state.SkipWithError(release.error().c_str());
  return release;
}

// verify_bundle on the already-read JSON value, as sync_ui calls it.
void BM_VerifyBundle(benchmark::State& state) {
  run_measured(
      state, [] { return fixture().bundle; },
      [&](Json bundle) { return verified(state, std::move(bundle)); });
}

// From the reply line to a release: reading the JSON text as well.
void BM_ParseAndVerifyReply(benchmark::State& state) {
  run_measured(
      state, [] { return std::string_view(fixture().reply_line); },
      [&](std::string_view line) {
        Json reply = Json::parse(line);
        return verified(state, std::move(reply["value"]));
      });
}

// The JSON reading alone, to see how much of the reply's cost it is.
void BM_ParseReply(benchmark::State& state) {
  run_measured(
      state, [] { return std::string_view(fixture().reply_line); },
      [](std::string_view line) { return Json::parse(line); });
}

BENCHMARK(BM_Sha256OfDecodedFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndVerifyReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseReply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
