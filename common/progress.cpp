/*
 * Builds the JSON payloads for transfer progress and hands them to an emitter whose standard
 * exceptions stop here.
 */
#include "common/progress.hpp"

#include <exception>

namespace common {

Json downloading_progress(std::uint64_t received, std::optional<std::uint64_t> total) {
  return {{"phase", "downloading"},
          {"received", received},
          {"total", total ? Json(*total) : Json(nullptr)}};
}

Json idle_progress() { return {{"phase", "idle"}}; }

void emit_progress(const EmitEvent& emit, const Json& payload) {
  // Calling an empty std::function would throw, so a missing emitter returns early.
  if (!emit) return;
  try {
    emit(kUpdateProgressEvent, payload);
  } catch (const std::exception&) {
  }
}

}  // namespace common
