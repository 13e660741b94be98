// consoles.json in the state directory: the last readiness report of each recent console (its
// page version, page, input mode, window size and layout report), with the login user its
// gui-session serves and the time it came, for operators.
#pragma once

#include <cstddef>
#include <filesystem>

#include "common/json.hpp"
#include "common/result.hpp"
#include "host/storage/store.hpp"

namespace host {

// How many consoles' reports are kept: the newest, by the time they came.
inline constexpr std::size_t kConsolesKept = 1000;

// The members of `report` (a console's {"op":"ui_ready",…} without its op) that are kept, each
// of its documented type and bounded size: "instance", "version", "page", "input_mode" (texts),
// "width", "height" (whole numbers) and "layout" (any JSON up to 8 levels deep and 8 KiB);
// anything else, or a member out of bounds, is null.
Json kept_report(const Json& report);

// Keeps `report` (kept_report's, with "time" and "user") as that console's, under the state's
// lock; the oldest reports beyond the bound go, and with them their consoles' marks of presence.
common::Status record_readiness(Store& store, const Json& report);

// The reports by instance: an empty object when there are none; an error when the file does
// not read. A single report that does not fit is left out, never the others.
common::Result<Json> read_consoles(const std::filesystem::path& state_dir);

}  // namespace host
