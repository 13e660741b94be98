// One host as --status shows it: through the console's own ssh command line, the tool's
// snapshot and session, or why the console cannot reach the tool there; and that host's row
// of the sweep, as text for people and as a JSON object for scripts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "control/client.hpp"
#include "shell/link_attempt.hpp"

namespace shell {

struct HostStatus {
  std::string host;
  bool reached = false;
  // Not reached: the step that failed, as --check names it (empty when it is not known), and
  // one line saying what went wrong. Both may hold text from the host.
  std::string failed_step{};
  std::string problem{};
  // Reached: whether the game server runs, whether the settings are the ones last applied
  // (the draft's base revision is the applied one), the tool's content version and the UI
  // release it offers (none when it offers none or does not say).
  bool running = false;
  bool settings_applied = false;
  std::string content{};
  std::optional<std::string> ui_release{};
};

// The requests --status sends, in order: {"op":"snapshot"} and {"op":"session"}.
std::vector<common::Json> status_requests();

// What an attempt with status_requests() tells of `host`.
HostStatus host_status_from(const std::string& host, const LinkAttempt& attempt);

// Connects to options.host as the window would and reads its status; bounded by the link's
// own timeouts.
HostStatus read_host_status(const control::ClientOptions& options);

// The header line of the text rows, and one row; the host column is `host_width` characters
// wide. Every text from the host is escaped.
std::string status_header(std::size_t host_width);
std::string status_row(const HostStatus& status, std::size_t host_width);
// The line after the rows: how many hosts were reached, and what they said.
std::string status_summary(const std::vector<HostStatus>& statuses);

// The row as JSON: host, reached, step, problem, running, settings ("applied" or "changed"),
// content, ui_release; null where the host was not reached or did not say.
common::Json status_json(const HostStatus& status);

}  // namespace shell
