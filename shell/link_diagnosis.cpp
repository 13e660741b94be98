#include "shell/link_diagnosis.hpp"

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <system_error>

#include "common/terminal_text.hpp"
#include "control/client.hpp"
#include "control/framing.hpp"
#include "control/sudoers_rule.hpp"
#include "shell/link_symptoms.hpp"

namespace shell {

namespace {

std::string text(std::string_view view) { return std::string(view); }

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A request written after ssh has ended meets a closed pipe: the link closed, whatever the
// order in which the write and ssh's exit came.
bool link_ended(std::string_view failure) {
  return failure == control::kClosedBeforeResponse ||
         failure == std::generic_category().message(EPIPE) ||
         failure == control::kSshTimedOutOrClosed;
}

// What the names in braces of a row's texts stand for.
struct Words {
  const std::string& host;
  std::string_view rest;
  std::string_view failure;
};

std::string fill(std::string_view text, const Words& words);

std::string word(std::string_view name, const Words& words) {
  std::string user(control::kOperatorUser);
  if (name == "host") return words.host;
  if (name == "user") return user;
  if (name == "login") return user + "@" + words.host;
  if (name == "tool") return text(control::kToolCommand);
  if (name == "rest") return text(words.rest);
  if (name == "failure") return text(words.failure);
  if (name == "sudo_rule") return text(control::kSudoersRule);
  if (name == "sudo_rule_advice") return fill(kSudoRuleAdvice, words);
  return "{" + text(name) + "}";
}

// The text with each name in braces replaced by what it stands for. What is put in is not
// read again, so braces in a host's text stay as they are.
std::string fill(std::string_view text, const Words& words) {
  std::string filled;
  for (;;) {
    const std::size_t open = text.find('{');
    const std::size_t close = text.find('}', open);
    if (open == std::string_view::npos || close == std::string_view::npos) {
      filled += text;
      return filled;
    }
    filled += text.substr(0, open);
    filled += word(text.substr(open + 1, close - open - 1), words);
    text.remove_prefix(close + 1);
  }
}

// What follows the clue that a row's text begins with, if one fits.
std::optional<std::string_view> after_clue(const Symptom& symptom, std::string_view text) {
  for (const std::string_view clue : symptom.clues) {
    if (!clue.empty() && text.starts_with(clue)) return text.substr(clue.size());
  }
  return std::nullopt;
}

// Whether the row fits: then the text after its clue for the rows that take one, else "".
std::optional<std::string> fits(const Symptom& symptom, std::string_view said,
                                std::string_view failure) {
  const std::string no_host;  // a clue names at most the tool
  const Words words{.host = no_host, .rest = {}, .failure = failure};
  switch (symptom.look) {
    case Look::kFailureStarts:
      if (auto rest = after_clue(symptom, failure)) return text(*rest);
      return std::nullopt;
    case Look::kFailureIs:
      for (const std::string_view clue : symptom.clues) {
        if (!clue.empty() && failure == clue) return std::string();
      }
      return std::nullopt;
    case Look::kToolAnswered:
      if (!link_ended(failure)) return std::string();
      return std::nullopt;
    case Look::kSaid:
      if (!symptom.also.empty() && !has(said, symptom.also)) return std::nullopt;
      for (const std::string_view clue : symptom.clues) {
        if (!clue.empty() && has(said, fill(clue, words))) return std::string();
      }
      return std::nullopt;
    case Look::kSaidLine: {
      std::istringstream lines{text(said)};
      std::string line;
      while (std::getline(lines, line)) {
        if (auto rest = after_clue(symptom, line)) return text(*rest);
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string step_name(Step step, const std::string& host) {
  switch (step) {
    case Step::kStartSsh:
      return "start the ssh client";
    case Step::kReach:
      return "reach the SSH server " + host;
    case Step::kHostKey:
      return "know the host's key";
    case Step::kLogin:
      return "log in as " + text(control::kOperatorUser) + " with a key or the agent";
    case Step::kSudo:
      return "sudo to kollum without a password";
    case Step::kTool:
      return "start " + text(control::kToolCommand);
    case Step::kSnapshot:
      return "ask gui-session for a snapshot";
  }
  return {};
}

std::optional<Recognised> recognise(std::string_view said, std::string_view failure) {
  for (const Symptom& symptom : kSymptoms) {
    if (auto rest = fits(symptom, said, failure)) {
      return Recognised{.symptom = &symptom, .rest = std::move(*rest)};
    }
  }
  return std::nullopt;
}

std::optional<Finding> diagnose(const std::string& host, const std::string& errors,
                                const std::string& failure) {
  const auto recognised = recognise(errors, failure);
  if (!recognised) return std::nullopt;
  const Words words{.host = host, .rest = recognised->rest, .failure = failure};
  return Finding{recognised->symptom->step, fill(recognised->symptom->what, words),
                 fill(recognised->symptom->advice, words)};
}

std::size_t unit_length(std::string_view escaped) {
  if (escaped.starts_with("\\x")) return std::min<std::size_t>(4, escaped.size());
  if (escaped.starts_with("\\u")) return std::min<std::size_t>(6, escaped.size());
  std::size_t length = 1;
  while (length < escaped.size() && (static_cast<unsigned char>(escaped[length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

std::string shown(std::string_view text, std::size_t max_bytes) {
  // Escaping never shortens a text, so the escaped form of a few more bytes than will be shown
  // holds everything that is shown, and only whole characters of it.
  std::string escaped = common::escape_for_terminal(text.substr(0, max_bytes + 4));
  if (escaped.size() <= max_bytes && text.size() <= max_bytes + 4) return escaped;
  std::size_t kept = 0;
  while (kept < escaped.size()) {
    const std::size_t length = unit_length(std::string_view(escaped).substr(kept));
    if (kept + length > max_bytes) break;
    kept += length;
  }
  return escaped.substr(0, kept) + "…";
}

}  // namespace shell
