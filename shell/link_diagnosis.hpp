// Why a link through the system ssh failed, read from what ssh wrote to its standard error and
// how the first request failed: the step of the way to gui-session that failed, one line saying
// what went wrong, and what to do about it. --check prints all of it; --status one line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The steps of the way to gui-session, in order.
enum class Step { kStartSsh, kReach, kHostKey, kLogin, kSudo, kTool, kSnapshot };
inline constexpr Step kSteps[] = {Step::kStartSsh, Step::kReach, Step::kHostKey, Step::kLogin,
                                  Step::kSudo,     Step::kTool,  Step::kSnapshot};

// The step as a line of a report names it ("know the host's key").
std::string step_name(Step step, const std::string& host);

struct Finding {
  Step step;
  std::string what;    // one line, may hold text from the host: escape it to print it
  std::string advice;  // several lines, ours
};

// The finding for a link to `host` whose first request failed with `failure` while ssh wrote
// `errors`: the first row of the table in shell/link_symptoms.hpp that fits, its texts filled
// in; none when no row fits.
std::optional<Finding> diagnose(const std::string& host, const std::string& errors,
                                const std::string& failure);

// Text from the host or ssh as it is printed: escaped (common/terminal_text.hpp), so that no
// byte of it reaches the terminal as a command, and cut after `max_bytes` of escaped text
// (never inside an escape or a character), "…" marking the cut.
std::string shown(std::string_view text, std::size_t max_bytes = 2'000);

// The length of the unit at the start of escaped text that a cut or a fold must not split: an
// escape ("\x1b", "\u202e"), a UTF-8 sequence, or one byte.
std::size_t unit_length(std::string_view escaped);

}  // namespace shell
