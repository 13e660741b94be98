#include "shell/connection_check.hpp"

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/link_attempt.hpp"
#include "shell/link_diagnosis.hpp"

namespace shell {

namespace {

using common::Json;

// The error output shown under a failed step, at most this many lines.
constexpr std::size_t kShownErrorLines = 40;
// A shown line is folded at this many bytes.
constexpr std::size_t kShownLineBytes = 120;

// One line of ssh's error output under "ssh and the host said:", escaped and folded every
// kShownLineBytes, so that a long one stays readable.
std::string shown_error_line(std::string_view line) {
  const std::string escaped = shown(line);
  std::string out = "  | ";
  std::size_t on_line = 0;
  for (std::string_view rest = escaped; !rest.empty();) {
    const std::size_t length = unit_length(rest);
    if (on_line + length > kShownLineBytes) {
      out += "\n  |   ";
      on_line = 0;
    }
    out.append(rest.substr(0, length));
    on_line += length;
    rest.remove_prefix(length);
  }
  return out + "\n";
}

// One argument as a shell would need it typed.
std::string shell_word(const std::string& word) {
  if (!word.empty() &&
      word.find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./-_") ==
          std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

int run_connection_check(const control::ClientOptions& options, std::ostream& out) {
  std::vector<std::string> command = control::client_arguments(options.host);
  command.insert(command.begin(), options.program);
  out << "Checking how the console connects to " << options.host << ". It runs:\n ";
  for (const auto& word : command) out << " " << shell_word(word);
  out << "\n\n" << std::flush;  // the answer can take up to 15 s

  const LinkAttempt attempt = attempt_link(options, {Json{{"op", "snapshot"}}});
  const bool connected = !attempt.failure;
  const std::string& errors = attempt.errors;

  std::optional<Finding> finding;
  if (!connected) finding = diagnose(options.host, errors, *attempt.failure);
  for (const Step step : kSteps) {
    const std::string name = step_name(step, options.host);
    if (connected && step == Step::kSnapshot) {
      const Json& value = attempt.answers.front();
      const Json content = value.value("content", Json("unknown"));
      out << "ok    " << name << ": content "
          << shown(content.is_string() ? content.get<std::string>() : content.dump())
          << ", the game server " << (value.value("running", false) ? "runs" : "is stopped")
          << "\n";
    } else if (connected || (finding ? step < finding->step : step == Step::kStartSsh)) {
      out << "ok    " << name << "\n";
    } else if (finding && step == finding->step) {
      out << "FAIL  " << name << ": " << shown(finding->what) << "\n";
    } else if (finding) {
      out << "--    " << name << " (not reached)\n";
    } else {
      // Where it stopped is unknown: ssh started, and then the connection ended.
      out << "FAIL  ssh ended before gui-session answered (" << shown(*attempt.failure) << ")\n";
      break;
    }
  }
  if (connected) {
    out << "\nThe console can connect to " << options.host << ".\n";
    return 0;
  }

  if (!errors.empty()) {
    std::string said;
    std::istringstream lines(errors);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (++count <= kShownErrorLines) said += shown_error_line(line);
    }
    if (count > kShownErrorLines) said += "  | …\n";
    out << "\nssh and the host said:\n" << said;
  } else if (!finding) {
    out << "\nssh said nothing (LogLevel QUIET in your ssh configuration silences it).\n";
  }
  out << "\n";
  if (finding) {
    out << finding->advice << "\n";
  } else {
    out << "The check does not recognise this failure. The command above with -v after ssh "
           "shows each step of the connection.\n";
  }
  out << "\nThe console cannot connect to " << options.host << ".\n";
  return 1;
}

}  // namespace shell
