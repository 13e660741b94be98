/*
 * Keeps the consoles' readiness reports in one JSON object keyed by instance and rewritten whole
 * for each report. A report is first cut down by kept_report, gets its time and user from the
 * caller, and then goes to record_readiness. That function reads, trims and writes under the
 * store's lock, so that two tools cannot overwrite each other's reports. read_consoles takes no
 * lock and relies on the file being replaced atomically.
 */
#include "host/storage/consoles.hpp"

#include <algorithm>
#include <vector>

#include "common/atomic_file.hpp"
#include "host/storage/presence.hpp"
#include "host/storage/side_file.hpp"

namespace host {

namespace {

constexpr std::size_t kMaxTextBytes = 128;
constexpr int kMaxLayoutDepth = 8;
constexpr std::size_t kMaxLayoutBytes = 8192;

std::filesystem::path consoles_path(const std::filesystem::path& state_dir) {
  return state_dir / "consoles.json";
}

// The trimming in record_readiness compares these times as whole numbers, and value() would throw
// on a time of another type.
bool report_fits(const Json& report) {
  return report.is_object() && report.contains("time") && report["time"].is_number_integer();
}

// An object of reports: the file's shape, whatever a single report holds.
bool consoles_fit(const Json& consoles) { return consoles.is_object(); }

// Whether `value` nests at most `levels` deep (a scalar is 0 deep).
bool within_depth(const Json& value, int levels) {
  if (!value.is_structured()) return true;
  // A structure with no levels left is too deep even when empty: with one level, [1] passes and
  // [[]] does not.
  if (levels == 0) return false;
  return std::all_of(value.begin(), value.end(),
                     [&](const Json& member) { return within_depth(member, levels - 1); });
}

// Only the reports that fit.
Json fitting(Json consoles) {
  // erase returns the member after the removed one, so the loop steps on by itself only past a
  // member it keeps.
  for (auto it = consoles.begin(); it != consoles.end();) {
    if (report_fits(*it))
      ++it;
    else
      it = consoles.erase(it);
  }
  return consoles;
}

}  // namespace

Json kept_report(const Json& report) {
  Json kept = Json::object();
  for (const char* key : {"instance", "version", "page", "input_mode"}) {
    const Json value = report.value(key, Json());
    kept[key] = value.is_string() && value.get_ref<const std::string&>().size() <= kMaxTextBytes
                    ? value
                    : Json(nullptr);
  }
  for (const char* key : {"width", "height"}) {
    const Json value = report.value(key, Json());
    // A width of 1280 is kept, while 1280.5 or "1280" becomes null.
    kept[key] = value.is_number_integer() ? value : Json(nullptr);
  }
  const Json layout = report.value("layout", Json());
  // Depth is tested first, so only a layout of bounded nesting is ever serialized to measure its
  // size.
  kept["layout"] = within_depth(layout, kMaxLayoutDepth) &&
                           common::compact_json(layout).size() <= kMaxLayoutBytes
                       ? layout
                       : Json(nullptr);
  return kept;
}

common::Status record_readiness(Store& store, const Json& report) {
  // at() and get() throw unless the instance is a text, so the caller has to check it beforehand.
  const std::string instance = report.at("instance").get<std::string>();
  const auto path = consoles_path(store.dir());
  return store.locked([&]() -> common::Status {
    Json consoles = read_side_file_or_set_aside(path, consoles_fit);
    consoles = consoles.is_null() ? Json::object() : fitting(std::move(consoles));
    // A console's earlier report is replaced before the count, so reporting again pushes no other
    // console out.
    consoles[instance] = report;
    std::vector<std::string> dropped;
    // Each pass removes the report with the smallest time, the first one met when times are equal.
    // The new report competes like the others.
    while (consoles.size() > kConsolesKept) {
      auto oldest = consoles.begin();
      for (auto it = consoles.begin(); it != consoles.end(); ++it) {
        if (it->value("time", 0LL) < oldest->value("time", 0LL)) oldest = it;
      }
      // The key is copied before the erase, which invalidates the iterator.
      dropped.push_back(oldest.key());
      consoles.erase(oldest);
    }
    // Bytes that are not valid UTF-8 are written as replacement characters, where the default
    // handler would throw.
    auto written = common::write_file_atomically_at(
        store.dir_fd(), "consoles.json",
        consoles.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", 0600, path);
    Presence::forget(store.dir(), dropped);
    return written;
  });
}

common::Result<Json> read_consoles(const std::filesystem::path& state_dir) {
  auto consoles = read_side_file(consoles_path(state_dir), consoles_fit);
  if (!consoles) return consoles;
  if (consoles->is_null()) return Json::object();
  return fitting(std::move(*consoles));
}

}  // namespace host
