/*
 * Keeps a small JSON object of reports keyed by console instance, and trims the consoles' presence
 * marks to the same set of names. record_readiness does its read, change and write under the
 * store's lock, so two tools cannot lose each other's report; read_consoles takes no lock.
 */
#include "host/consoles.hpp"

#include <algorithm>
#include <set>

#include "common/atomic_file.hpp"
#include "host/presence.hpp"
#include "host/side_file.hpp"

namespace host {

namespace {

constexpr std::size_t kConsolesKept = 16;

std::filesystem::path consoles_path(const std::filesystem::path& state_dir) {
  return state_dir / "consoles.json";
}

// Each recent console's last readiness report, with the time it came.
bool consoles_fit(const Json& consoles) {
  return consoles.is_object() &&
         std::all_of(consoles.begin(), consoles.end(), [](const Json& report) {
           return report.is_object() && report.contains("time") &&
                  report["time"].is_number_integer();
         });
}

}  // namespace

common::Status record_readiness(Store& store, const Json& report) {
  // `at` throws when the report has no instance, before the lock is taken or the file touched.
  const std::string instance = report.at("instance").get<std::string>();
  const auto path = consoles_path(store.dir());
  return store.locked([&]() -> common::Status {
    Json consoles = read_side_file_or_set_aside(path, consoles_fit);
    if (consoles.is_null()) consoles = Json::object();
    consoles[instance] = report;
    // With 16 reports kept, a 17th instance drops the one with the smallest `time`, while a new
    // report from a known instance replaces its own and drops none.
    while (consoles.size() > kConsolesKept) {
      auto oldest = consoles.begin();
      for (auto it = consoles.begin(); it != consoles.end(); ++it) {
        if (it->value("time", 0LL) < oldest->value("time", 0LL)) oldest = it;
      }
      consoles.erase(oldest);
    }
    auto written = common::write_file_atomically(
        path, consoles.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", 0600);
    std::set<std::string> kept;
    for (const auto& [name, _] : consoles.items()) kept.insert(name);
    Presence::keep_only(store.dir(), kept);
    return written;
  });
}

common::Result<Json> read_consoles(const std::filesystem::path& state_dir) {
  auto consoles = read_side_file(consoles_path(state_dir), consoles_fit);
  if (consoles && consoles->is_null()) return Json::object();
  return consoles;
}

}  // namespace host
