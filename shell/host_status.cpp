/*
 * Turns one attempt at the link into a HostStatus and prints that record as a table row, a share
 * of the summary or a JSON object. read_host_status sends the requests, and host_status_from sorts
 * the outcome: a failed link or a malformed answer goes through not_reached, and only a complete
 * session answer sets reached. The printing functions look at reached first, since the other
 * members have meaning only on one side of it.
 */
#include "shell/host_status.hpp"

#include <algorithm>

#include "common/terminal_text.hpp"
#include "shell/link_diagnosis.hpp"

namespace shell {

namespace {

using common::Json;

// The content version and UI release are 64 hexadecimal digits; a row shows their start.
constexpr std::size_t kShownVersionBytes = 12;
// A problem is told in one line of a row, cut after this many bytes.
constexpr std::size_t kShownProblemBytes = 200;

constexpr std::string_view kSessionStep = "ask gui-session for its session";
constexpr std::string_view kServerColumn = "GAME SERVER";
// Both the text of a cell and, as the longest one, the width of the SETTINGS column.
constexpr std::string_view kSettingsChanged = "changed since the last Apply";
constexpr std::string_view kContentColumn = "CONTENT";

// Characters of UTF-8 text, as a terminal gives them a column each.
std::size_t columns(std::string_view text) {
  // Counts every byte except UTF-8 continuation bytes (10xxxxxx): "é" is two bytes but one column.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Text wider than the column is kept whole and pushes the rest of its row to the right.
std::string padded(std::string text, std::size_t width) {
  const std::size_t used = columns(text);
  if (used < width) text.append(width - used, ' ');
  return text;
}

// A value of the tool's as text: a string as it is, anything else as its JSON.
std::string text_of(const Json& value) {
  return value.is_string() ? value.get<std::string>() : common::compact_json(value);
}

HostStatus not_reached(HostStatus status, std::string step, std::string problem) {
  status.failed_step = std::move(step);
  status.problem = std::move(problem);
  return status;
}

}  // namespace

// host_status_from reads the answers by position, so this order and its indexes must change
// together.
std::vector<Json> status_requests() { return {Json{{"op", "snapshot"}}, Json{{"op", "session"}}}; }

HostStatus host_status_from(const std::string& host, const LinkAttempt& attempt) {
  HostStatus status{.host = host};
  if (attempt.failure) {
    const auto finding = diagnose(host, attempt.errors, *attempt.failure);
    const std::string problem =
        finding ? finding->what
                : "ssh ended before gui-session answered (" + *attempt.failure + ")";
    // After the snapshot the link worked: what failed is the tool's session.
    if (attempt.answers.size() == 1) {
      // One answer means that the snapshot came back and the session did not, so this step
      // replaces the one diagnose may have found.
      return not_reached(std::move(status), std::string(kSessionStep), problem);
    }
    return not_reached(std::move(status), finding ? step_name(finding->step, host) : "", problem);
  }
  const Json& snapshot = attempt.answers.at(0);
  const Json& session = attempt.answers.at(1);
  // end() stands for a session that is no object as well as for a missing member, so the test
  // below covers both. That test compares with end() before it dereferences, and its order
  // matters.
  const auto host_part = session.is_object() ? session.find("host") : session.end();
  const auto menu = session.is_object() ? session.find("menu") : session.end();
  if (!snapshot.is_object() || host_part == session.end() || !host_part->is_object() ||
      menu == session.end() || !menu->is_object() || !host_part->contains("running") ||
      !(*host_part)["running"].is_boolean()) {
    return not_reached(std::move(status), std::string(kSessionStep),
                       "the answer is not a session response");
  }
  status.reached = true;
  status.running = (*host_part)["running"].get<bool>();
  // value() throws on anything but an object, which the test above has ruled out. The revisions
  // are compared as JSON values: 7 and 7 give true, 7 and a missing one, read as null, false.
  status.settings_applied =
      host_part->value("applied_revision", Json()) == menu->value("base_revision", Json());
  status.content = text_of(snapshot.value("content", Json("unknown")));
  // A release that is missing and one that is null both leave ui_release empty.
  if (const Json release = snapshot.value("ui_release", Json()); !release.is_null()) {
    status.ui_release = text_of(release);
  }
  return status;
}

HostStatus read_host_status(const control::ClientOptions& options) {
  return host_status_from(options.host, attempt_link(options, status_requests()));
}

// The widths and the two-space gaps repeat those of status_row; 11 is the length of kServerColumn.
std::string status_header(std::size_t host_width) {
  return padded("HOST", host_width) + "  " + padded(std::string(kServerColumn), 11) + "  " +
         padded("SETTINGS", kSettingsChanged.size()) + "  " +
         padded(std::string(kContentColumn), kShownVersionBytes + 1) + "  UI RELEASE\n";
}

std::string status_row(const HostStatus& status, std::size_t host_width) {
  // Escaped before it is padded, so the width counts the characters that are printed.
  std::string row = padded(common::escape_for_terminal(status.host), host_width) + "  ";
  if (!status.reached) {
    const std::string step = status.failed_step.empty() ? "" : status.failed_step + ": ";
    // The step and the problem are joined first, so one limit and one escaping cover both.
    return row + "not reached: " + shown(step + status.problem, kShownProblemBytes) + "\n";
  }
  row += padded(status.running ? "running" : "stopped", kServerColumn.size()) + "  ";
  row += padded(status.settings_applied ? "applied" : std::string(kSettingsChanged),
                kSettingsChanged.size()) +
         "  ";
  row += padded(shown(status.content, kShownVersionBytes), kShownVersionBytes + 1) + "  ";
  row += status.ui_release ? shown(*status.ui_release, kShownVersionBytes) : "none";
  return row + "\n";
}

// With three hosts, two reached, one of them running and one changed: "2 of 3 hosts reached; game
// server running on 1, stopped on 1; settings changed since the last Apply on 1." With none
// reached, the line ends after the first part.
std::string status_summary(const std::vector<HostStatus>& statuses) {
  std::size_t reached = 0, running = 0, changed = 0;
  for (const auto& status : statuses) {
    if (!status.reached) continue;
    ++reached;
    running += status.running ? 1 : 0;
    changed += status.settings_applied ? 0 : 1;
  }
  std::string line = std::to_string(reached) + " of " + std::to_string(statuses.size()) +
                     (statuses.size() == 1 ? " host" : " hosts") + " reached";
  if (reached > 0) {
    line += "; game server running on " + std::to_string(running) + ", stopped on " +
            std::to_string(reached - running) + "; settings changed since the last Apply on " +
            std::to_string(changed);
  }
  return line + ".\n";
}

Json status_json(const HostStatus& status) {
  // Without the null, an unreached host would show the defaults of its record, such as running
  // false, as if it had reported them. Unlike the row, the JSON carries the texts uncut and
  // without terminal escaping.
  const auto or_null = [](bool known, Json value) { return known ? std::move(value) : Json(); };
  return {{"host", status.host},
          {"reached", status.reached},
          {"step", or_null(!status.reached && !status.failed_step.empty(), status.failed_step)},
          {"problem", or_null(!status.reached, status.problem)},
          {"running", or_null(status.reached, status.running)},
          {"settings", or_null(status.reached, status.settings_applied ? "applied" : "changed")},
          {"content", or_null(status.reached, status.content)},
          {"ui_release", status.ui_release ? Json(*status.ui_release) : Json()}};
}

}  // namespace shell
