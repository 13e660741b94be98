// consoles.json in the state directory: the last readiness report of each recent console (its
// page version, page, input mode, window size and layout report), with the login user its
// gui-session serves and the time it came, for operators.
#pragma once

#include <filesystem>

#include "common/json.hpp"
#include "common/result.hpp"
#include "host/store.hpp"

namespace host {

// Keeps `report` (a console's {"op":"ui_ready",…} without its op, with "instance") as that
// console's, under the state's lock; the oldest reports beyond the bound go, and with them
// their consoles' marks of presence.
common::Status record_readiness(Store& store, const Json& report);

// The reports by instance: an empty object when there are none; an error when the file does
// not read.
common::Result<Json> read_consoles(const std::filesystem::path& state_dir);

}  // namespace host
