// The "update-progress" event that drives the page's transfer bar. UI releases and native
// releases both report their downloads through it; only UI releases end with "idle".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "common/json.hpp"

namespace common {

inline constexpr std::string_view kUpdateProgressEvent = "update-progress";

// Delivers a named event with its JSON payload to the page.
using EmitEvent = std::function<void(std::string_view event, const Json& payload)>;

// {"phase":"downloading","received":n,"total":n or null}
Json downloading_progress(std::uint64_t received, std::optional<std::uint64_t> total);
// {"phase":"idle"}
Json idle_progress();

// Emits "update-progress" with the payload. The page learns of progress through events only,
// so an emission that fails (or no emitter at all) changes nothing for the transfer.
void emit_progress(const EmitEvent& emit, const Json& payload);

}  // namespace common
