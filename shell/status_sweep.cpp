/*
 * Reads the status of many hosts in parallel and prints them in the given order. Worker threads
 * claim host indexes from a shared atomic counter and file each answer under its index in a
 * mutex-guarded Results, while the calling thread waits for one index after another and does all
 * the writing to the streams.
 */
#include "shell/status_sweep.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "common/json.hpp"
#include "common/terminal_text.hpp"
#include "shell/host_status.hpp"

namespace shell {

namespace {

// What the workers found so far, in the order of the hosts.
struct Results {
  // Guards both statuses and count; an empty optional marks a host that has not answered yet.
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<std::optional<HostStatus>> statuses;
  std::size_t count = 0;
};

void read_hosts(const SweepOptions& options, std::atomic<std::size_t>& next, Results& results) {
  // The atomic increment hands each index to one worker only, and a worker stops at its first
  // index past the end.
  for (std::size_t i = next++; i < options.hosts.size(); i = next++) {
    control::ClientOptions client;
    client.program = options.ssh_program;
    client.host = options.hosts[i];
    // Read before the lock is taken, so a slow host does not keep other workers from storing their
    // answers.
    HostStatus status = read_host_status(client);
    const std::lock_guard lock(results.mutex);
    results.statuses[i] = std::move(status);
    ++results.count;
    results.answered.notify_all();
  }
}

// JSON with every character past ASCII written as \u…, so that no byte of a host's text
// reaches a terminal as a command, whatever reads it.
std::string ascii_json(const common::Json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/true, common::Json::error_handler_t::replace);
}

}  // namespace

int run_status_sweep(const SweepOptions& options, std::ostream& out, std::ostream* progress) {
  const std::size_t total = options.hosts.size();
  Results results;
  results.statuses.resize(total);
  std::atomic<std::size_t> next{0};
  // Declared after results and next, so the jthreads are joined before the objects they refer to
  // are destroyed.
  std::vector<std::jthread> workers;
  // With 3 hosts, 0 jobs becomes 1 and 20 becomes 3; the inner max keeps the clamp's bounds valid
  // when there are no hosts.
  const std::size_t jobs =
      std::clamp<std::size_t>(options.jobs, 1, std::max<std::size_t>(total, 1));
  for (std::size_t i = 0; i < jobs; ++i) {
    try {
      workers.emplace_back([&] { read_hosts(options, next, results); });
    } catch (const std::system_error&) {
      break;  // fewer at once, then; the last resort is this thread
    }
  }

  std::size_t host_width = 4;  // "HOST"
  for (const auto& host : options.hosts) {
    host_width = std::max(host_width, common::escape_for_terminal(host).size());
  }
  const auto show_progress = [&](std::size_t count, std::size_t waiting_for) {
    if (!progress) return;
    *progress << "\r\033[K";
    if (waiting_for < total) {
      *progress << count << " of " << total << " hosts answered, waiting for "
                << common::escape_for_terminal(options.hosts[waiting_for]) << "…";
    }
    *progress << std::flush;
  };

  out << (options.json ? "[" : status_header(host_width)) << std::flush;
  std::vector<HostStatus> shown;
  for (std::size_t i = 0; i < total; ++i) {
    std::size_t count = 0;
    {
      std::unique_lock lock(results.mutex);
      if (workers.empty() && !results.statuses[i]) {
        // read_hosts locks this same mutex, so it must be released first. That one call reads
        // every host, and later rounds find their answers ready.
        lock.unlock();
        read_hosts(options, next, results);
        lock.lock();
      }
      // Any host's answer wakes this wait: if the third answers first, the count becomes 1 and the
      // first is still awaited.
      while (!results.statuses[i]) {
        show_progress(results.count, i);
        results.answered.wait(lock);
      }
      shown.push_back(std::move(*results.statuses[i]));
      count = results.count;
    }
    show_progress(total, total);  // erased before the row, so the row has the line
    if (options.json) {
      out << (i == 0 ? "\n  " : ",\n  ") << ascii_json(status_json(shown.back()));
    } else {
      out << status_row(shown.back(), host_width);
    }
    out << std::flush;
    if (i + 1 < total) show_progress(count, i + 1);
  }
  show_progress(total, total);
  out << (options.json ? "\n]\n" : status_summary(shown)) << std::flush;
  // An empty host list counts as all reached and returns 0.
  const bool all_reached =
      std::all_of(shown.begin(), shown.end(), [](const auto& status) { return status.reached; });
  return all_reached ? 0 : 1;
}

}  // namespace shell
