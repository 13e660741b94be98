#include "host/operator/operator_commands.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ostream>
#include <ranges>

#include "host/effects/apply.hpp"
#include "host/effects/game_server.hpp"
#include "host/engine/engine.hpp"
#include "host/engine/history_view.hpp"
#include "host/engine/restore.hpp"
#include "host/engine/settings_text.hpp"
#include "host/storage/consoles.hpp"
#include "host/storage/history.hpp"
#include "host/storage/presence.hpp"
#include "host/storage/restore_entry.hpp"
#include "host/storage/side_file.hpp"
#include "host/storage/store.hpp"
#include "host/system/account.hpp"
#include "host/system/clock.hpp"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr long long kRecentConsoleMs = 10LL * 60 * 1000;  // "seen in the last 10 minutes"
constexpr std::size_t kShownInstanceChars = 8;
constexpr std::size_t kShownReportChars = 64;
// Who a restore's change of the menu counts as made by: no console's instance.
constexpr const char* kRestoreBy = "gui-session restore";

// Text from outside (a console's report, a hand-edited file) shown on a terminal: a control
// character there would be the terminal's command, so each becomes "?"; a format or bidi
// character (which could reorder or hide what is shown) is shown as its escape, "\u202E";
// very long texts are cut.
std::string printable(std::string_view text, std::size_t limit = std::string::npos) {
  const std::u16string wide = to_utf16(std::string(text));
  std::u16string kept;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (shown++ >= limit) {
      kept.push_back(u'…');
      break;
    }
    char32_t c = wide[i];
    std::size_t units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      units = 2;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      kept.push_back(u'?');
    } else if (is_format_character(c)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, c > 0xFFFF ? "\\U%08X" : "\\u%04X",
                    static_cast<unsigned>(c));
      kept += to_utf16(escape);
    } else {
      kept.append(wide, i, units);
    }
    i += units - 1;
  }
  return to_utf8(kept);
}

// JSON for a terminal: the dump escapes C0 controls; DEL and the C1 controls (U+0080–U+009F),
// which terminals also obey, are escaped too.
std::string terminal_json(const Json& json) {
  const std::string dumped = json.dump(2, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(dumped.size());
  for (std::size_t i = 0; i < dumped.size(); ++i) {
    const auto byte = static_cast<unsigned char>(dumped[i]);
    const unsigned next = i + 1 < dumped.size() ? static_cast<unsigned char>(dumped[i + 1]) : 0u;
    if (byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte == 0x7F ? 0x7Fu : next);
      out += escape;
      if (byte == 0xC2) ++i;
    } else {
      out.push_back(dumped[i]);
    }
  }
  return out;
}

// Several lines of such text, each made printable.
std::string printable_lines(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    out += printable(text.substr(0, lf)) + (lf == std::string_view::npos ? "" : "\n");
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  }
  return out;
}

// "2025-06-01T12:03:04Z" as "2025-06-01 12:03:04 UTC".
std::string shown_time(const std::string& time) {
  std::string text = printable(time, 32);
  if (text.size() == 20 && text[10] == 'T' && text.back() == 'Z') {
    text[10] = ' ';
    text.pop_back();
    text += " UTC";
  }
  return text;
}

std::string ago(long long ms) {
  const long long seconds = std::max(0LL, ms / 1000);
  if (seconds < 120) return std::to_string(seconds) + " s ago";
  return std::to_string(seconds / 60) + " min ago";
}

std::string who(const std::string& user, const std::string& instance) {
  return printable(user, 32) +
         (instance.empty() ? " (command line)"
                           : " (console " + printable(instance, kShownInstanceChars) + ")");
}

Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

std::string joined(const std::vector<std::string>& texts, const char* separator) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : separator) + printable(text);
  return out;
}

// What the commands read: the stored state (none before the first console) and the history.
struct Snapshot {
  std::optional<State> state;
  std::vector<HistoryEntry> history;
};

common::Result<Snapshot> read_snapshot(const Options& options) {
  std::error_code error;
  if (!fs::is_directory(options.state_dir, error)) {
    std::string text = "No session state in " + options.state_dir.string() +
                       ": no console has reached gui-session with this configuration yet";
    if (::geteuid() == 0 && options.user.empty()) {
      text +=
          " (as root, name the tool's account with \"user\" in the configuration file or --user, "
          "or run "
          "the command as that account)";
    }
    return common::fail(text);
  }
  Snapshot snapshot;
  auto state = Store::peek(options.state_dir);
  if (!state) return common::fail("The session state does not read: " + state.error());
  snapshot.state = std::move(*state);
  auto history = History(options.state_dir, options.history_entries).read();
  if (!history) return common::fail("The history does not read: " + history.error());
  snapshot.history = std::move(*history);
  return snapshot;
}

std::string result_of(const HistoryEntry& entry, const Snapshot& snapshot) {
  return result_as_it_stands(entry, snapshot.state ? &*snapshot.state : nullptr);
}

std::string result_text(const HistoryEntry& entry, const std::string& result) {
  std::string text = result;
  if (result == history_result::kFailed)
    text = "failed: " + printable(entry.error, 200);
  else if (result == history_result::kApplying)
    text = "under way";
  else if (result == history_result::kUnfinished)
    text = "did not finish";
  else if (result == history_result::kKept)
    text = "draft kept before restoring " + std::to_string(entry.restored_from);
  if (entry.is_apply() && entry.restored_from > 0)
    text += " (restore of " + std::to_string(entry.restored_from) + ")";
  return text;
}

Json entry_json(const HistoryEntry& entry, const std::string& result,
                const std::vector<std::string>& changes) {
  return {{"number", entry.number},
          {"time", entry.time},
          {"user", entry.user},
          {"instance", text_or_null(entry.instance)},
          {"result", result},
          {"error", text_or_null(entry.error)},
          {"restored_from", entry.restored_from > 0 ? Json(entry.restored_from) : Json(nullptr)},
          {"changes", changes}};
}

// The settings the game server runs with: those of the newest applied entry of the state's
// applied revision, else the settings file when it holds that revision.
struct Applied {
  std::optional<Json> settings;
  long long entry = 0;
};

Applied applied_settings(const Snapshot& snapshot, const Options& options) {
  Applied applied;
  if (!snapshot.state || snapshot.state->applied_revision == 0) return applied;
  const Json revision = snapshot.state->applied_revision;
  for (const auto& entry : std::views::reverse(snapshot.history)) {
    if (entry.result == history_result::kApplied &&
        entry.settings.value("revision", Json()) == revision) {
      applied.settings = entry.settings;
      applied.entry = entry.number;
      return applied;
    }
  }
  auto file =
      read_side_file(options.settings_file, [](const Json& json) { return json.is_object(); });
  if (file && file->is_object() && file->value("revision", Json()) == revision)
    applied.settings = *file;
  return applied;
}

// The entry number of `show` and `restore`, kept or not.
common::Result<const HistoryEntry*> entry_of(const Snapshot& snapshot, long long number) {
  if (const HistoryEntry* entry = find_entry(snapshot.history, number)) return entry;
  if (snapshot.history.empty())
    return common::fail("No entry " + std::to_string(number) + ": the history is empty");
  return common::fail("No entry " + std::to_string(number) + ": the history holds entries " +
                      std::to_string(snapshot.history.front().number) + " to " +
                      std::to_string(snapshot.history.back().number));
}

// The settings of the state's draft, as Apply would write them.
std::optional<Json> draft_settings(const Snapshot& snapshot) {
  if (!snapshot.state) return std::nullopt;
  return settings_document(*snapshot.state);
}

class Commands {
 public:
  Commands(const Command& command, const Options& options, const Content& content,
           const Invocation& invocation, std::ostream& out)
      : command_(command),
        options_(options),
        content_(content),
        invocation_(invocation),
        out_(out),
        text_(content) {}

  common::Status history();
  common::Status show();
  common::Status status();
  common::Status restore();

 private:
  std::vector<std::string> changes_before(const Snapshot& snapshot, std::size_t index) const {
    return host::changes_before(snapshot.history, index, text_);
  }
  void print(const Json& json) { out_ << terminal_json(json) << "\n"; }
  Json consoles_json(const Json& reports, long long now) const;

  const Command& command_;
  const Options& options_;
  const Content& content_;
  const Invocation& invocation_;
  std::ostream& out_;
  SettingsText text_;
};

common::Status Commands::history() {
  auto snapshot = read_snapshot(options_);
  if (!snapshot) return common::fail(snapshot.error());
  const auto& entries = snapshot->history;
  Json list = Json::array();
  struct Line {
    std::string number, time, who, result, changes;
  };
  std::vector<Line> lines;
  for (std::size_t i = entries.size(); i-- > 0;) {
    const HistoryEntry& entry = entries[i];
    const std::string result = result_of(entry, *snapshot);
    const std::vector<std::string> changes = changes_before(*snapshot, i);
    list.push_back(entry_json(entry, result, changes));
    lines.push_back({std::to_string(entry.number), shown_time(entry.time),
                     who(entry.user, entry.instance), result_text(entry, result),
                     i == 0            ? "—"
                     : changes.empty() ? "no change"
                                       : joined(changes, "; ")});
  }
  if (command_.json) {
    print(list);
    return {};
  }
  if (lines.empty()) {
    out_ << "No Apply has been kept yet.\n";
    return {};
  }
  std::size_t number_width = 0, who_width = 0, result_width = 0;
  for (const Line& line : lines) {
    number_width = std::max(number_width, line.number.size());
    who_width = std::max(who_width, to_utf16(line.who).size());
    result_width = std::max(result_width, to_utf16(line.result).size());
  }
  auto pad = [](const std::string& text, std::size_t width) {
    return text + std::string(width - std::min(width, to_utf16(text).size()), ' ');
  };
  for (const Line& line : lines) {
    out_ << std::string(number_width - line.number.size(), ' ') << line.number << "  " << line.time
         << "  " << pad(line.who, who_width) << "  " << pad(line.result, result_width) << "  "
         << line.changes << "\n";
  }
  return {};
}

common::Status Commands::show() {
  auto snapshot = read_snapshot(options_);
  if (!snapshot) return common::fail(snapshot.error());
  auto found = entry_of(*snapshot, command_.number);
  if (!found) return common::fail(found.error());
  const HistoryEntry& entry = **found;
  const std::string result = result_of(entry, *snapshot);
  const Applied applied = applied_settings(*snapshot, options_);
  const std::vector<SettingLine> lines = text_.describe(entry.settings);
  std::optional<std::vector<std::string>> changes;
  if (applied.settings) changes = text_.changes(*applied.settings, entry.settings);

  if (command_.json) {
    Json settings = entry.settings;
    settings.erase("password");
    settings["password_set"] = entry.settings.value("password", "") != "";
    Json shown = Json::array();
    for (const SettingLine& line : lines)
      shown.push_back({{"key", line.key}, {"label", line.label}, {"value", line.value}});
    const auto index = static_cast<std::size_t>(*found - snapshot->history.data());
    Json out = entry_json(entry, result, changes_before(*snapshot, index));
    out["output"] = text_or_null(entry.output);
    out["settings"] = std::move(settings);
    out["shown"] = std::move(shown);
    out["applied_entry"] = applied.entry > 0 ? Json(applied.entry) : Json(nullptr);
    out["changes_from_applied"] = changes ? Json(*changes) : Json(nullptr);
    print(out);
    return {};
  }
  out_ << "Entry " << entry.number << ": " << shown_time(entry.time) << ", "
       << who(entry.user, entry.instance) << ", " << result_text(entry, result) << "\n";
  std::size_t width = 0;
  for (const SettingLine& line : lines) width = std::max(width, to_utf16(line.label).size());
  for (const SettingLine& line : lines) {
    out_ << "  " << printable(line.label)
         << std::string(width - to_utf16(line.label).size() + 2, ' ') << printable(line.value)
         << "\n";
  }
  if (!entry.output.empty()) {
    out_ << "The hook's output ended with:\n";
    std::string output = printable_lines(entry.output);
    out_ << output << (output.ends_with('\n') ? "" : "\n");
  }
  if (!changes) {
    out_ << "What is applied now is not known"
         << (snapshot->state && snapshot->state->applied_revision > 0
                 ? "."
                 : ": nothing has been applied yet.")
         << "\n";
  } else if (changes->empty()) {
    out_ << "These are the settings applied now.\n";
  } else {
    out_ << "From what is applied now"
         << (applied.entry > 0 ? " (entry " + std::to_string(applied.entry) + ")" : "")
         << " to entry " << entry.number << ": " << joined(*changes, "; ") << "\n";
  }
  return {};
}

Json Commands::consoles_json(const Json& reports, long long now) const {
  Json consoles = Json::array();
  for (const auto& [instance, report] : reports.items()) {
    long long seen = report.value("time", 0LL);
    if (const auto heard = Presence::last_heard(options_.state_dir, instance))
      seen = std::max(seen, *heard);
    if (now - seen > kRecentConsoleMs) continue;
    auto field = [&](const char* key) {
      return report.contains(key) ? report[key] : Json(nullptr);
    };
    consoles.push_back({{"user", field("user")},
                        {"instance", instance},
                        {"page", field("page")},
                        {"version", field("version")},
                        {"input_mode", field("input_mode")},
                        {"width", field("width")},
                        {"height", field("height")},
                        {"last_seen", utc_time(seen)},
                        {"last_seen_ms", seen}});
  }
  std::sort(consoles.begin(), consoles.end(), [](const Json& a, const Json& b) {
    return a["last_seen_ms"].get<long long>() > b["last_seen_ms"].get<long long>();
  });
  return consoles;
}

common::Status Commands::status() {
  auto snapshot = read_snapshot(options_);
  if (!snapshot) return common::fail(snapshot.error());
  auto reports = read_consoles(options_.state_dir);
  if (!reports) return common::fail("The consoles' reports do not read: " + reports.error());
  const long long now = now_ms();
  const GameServer server = game_server_state(options_);
  const Applied applied = applied_settings(*snapshot, options_);
  const std::optional<Json> draft = draft_settings(*snapshot);
  std::vector<std::string> changes;
  bool draft_changed = false;
  if (draft && applied.settings) {
    changes = text_.changes(*applied.settings, *draft);
    draft_changed = !changes.empty() || !holds_settings(*snapshot->state, *applied.settings);
  } else if (draft) {
    draft_changed = snapshot->state->settings_revision != snapshot->state->applied_revision;
  }
  const HistoryEntry* last = nullptr;
  for (auto it = snapshot->history.rbegin(); it != snapshot->history.rend() && !last; ++it) {
    if (it->is_apply()) last = &*it;
  }
  Json consoles = consoles_json(*reports, now);

  if (command_.json) {
    Json last_apply = nullptr;
    if (last) {
      const auto index = static_cast<std::size_t>(last - snapshot->history.data());
      last_apply = entry_json(*last, result_of(*last, *snapshot), changes_before(*snapshot, index));
    }
    for (Json& console : consoles) console.erase("last_seen_ms");
    print({{"server", game_server_text(server)},
           {"draft_changed", draft_changed},
           {"changes", changes},
           {"applied_entry", applied.entry > 0 ? Json(applied.entry) : Json(nullptr)},
           {"last_apply", std::move(last_apply)},
           {"consoles", std::move(consoles)}});
    return {};
  }
  out_ << "Game server: " << game_server_text(server) << "\n";
  out_ << "Draft: ";
  if (!draft)
    out_ << "no console has opened a session yet\n";
  else if (!applied.settings && snapshot->state->applied_revision == 0)
    out_ << "nothing has been applied yet\n";
  else if (!applied.settings)
    out_ << (draft_changed ? "changed since the last Apply\n" : "as applied\n");
  else if (!draft_changed)
    out_ << "as applied\n";
  else
    out_ << "changed since the last Apply: "
         << (changes.empty() ? "edited back" : joined(changes, "; ")) << "\n";
  out_ << "Last Apply: ";
  if (last) {
    out_ << last->number << ", " << shown_time(last->time) << ", "
         << who(last->user, last->instance) << ", "
         << result_text(*last, result_of(*last, *snapshot)) << "\n";
  } else {
    out_ << "none kept\n";
  }
  out_ << "Consoles seen in the last 10 minutes: " << consoles.size() << "\n";
  for (const Json& console : consoles) {
    auto text = [&](const char* key) {
      const Json& value = console[key];
      return value.is_string() ? printable(value.get<std::string>(), kShownReportChars)
             : value.is_null() ? std::string("?")
                               : printable(value.dump(), kShownReportChars);
    };
    out_ << "  " << text("user") << "  console "
         << printable(console["instance"].get<std::string>(), kShownInstanceChars) << "  page "
         << text("page") << "  UI " << text("version") << "  input " << text("input_mode")
         << "  window " << text("width") << "×" << text("height") << "  last request "
         << ago(now - console["last_seen_ms"].get<long long>()) << "\n";
  }
  return {};
}

common::Status Commands::restore() {
  // Files written by root in the tool's directory would lock the tool out of them.
  struct stat dir_info {};
  if (::geteuid() == 0 && ::stat(options_.state_dir.c_str(), &dir_info) == 0 &&
      dir_info.st_uid != 0) {
    const std::string owner = user_name(dir_info.st_uid);
    return common::fail("The state directory " + options_.state_dir.string() + " belongs to " +
                        owner + ": run restore as " + owner + " (sudo -u " + owner +
                        " gui-session restore …), or name " + owner +
                        " with \"user\" in the configuration file");
  }
  auto snapshot = read_snapshot(options_);
  if (!snapshot) return common::fail(snapshot.error());
  if (auto found = entry_of(*snapshot, command_.number); !found) return common::fail(found.error());
  // The content outlives the applier: shared without being owned.
  const std::shared_ptr<const Content> shared(std::shared_ptr<const Content>(), &content_);
  auto store = Store::open(options_.state_dir,
                           [&] { return initial_state(content_, new_state_id(), now_ms()); });
  if (!store) return common::fail(store.error());
  Applier applier(options_, shared, *store);

  std::string failure;
  long long kept = 0;  // the entry now holding the replaced draft
  bool changed = false;
  std::vector<std::string> changes;
  std::optional<FileLock> apply_lock;
  auto stored = store->update([&](const State& current) {
    auto restored = restore_entry(
        current, applier.history(), command_.number, content_, text_,
        Restorer{.user = invocation_.login_user, .instance = "", .by = kRestoreBy}, now_ms());
    if (!restored) {
      failure = restored.error();
      return current;
    }
    State next = std::move(restored->state);
    changed = restored->changed;
    changes = std::move(restored->changes);
    kept = restored->kept;
    if (command_.apply) {
      std::string refusal;
      applier.begin(next, Operator{invocation_.login_user, "", command_.number}, apply_lock,
                    refusal);
      if (!refusal.empty()) {
        failure = refusal + (changed ? "; nothing was restored" : "");
        return current;
      }
    }
    return next;
  });
  if (!stored) return common::fail(stored.error());
  if (!failure.empty()) return common::fail(failure);

  Json applied_entry = nullptr;
  std::string apply_error;
  if (apply_lock && (*stored)->applying) {
    const long long entry = (*stored)->applying->entry;
    auto after = applier.run(**stored);
    if (!after) return common::fail("The Apply's outcome could not be recorded: " + after.error());
    apply_error = (*after)->apply_error;
    applied_entry = entry;
  }
  if (command_.json) {
    print({{"restored", command_.number},
           {"changed", changed},
           {"changes", changes},
           {"kept", kept > 0 ? Json(kept) : Json(nullptr)},
           {"apply_entry", applied_entry},
           {"apply_error", command_.apply ? text_or_null(apply_error) : Json(nullptr)}});
  } else {
    const std::string n = std::to_string(command_.number);
    if (!changed) {
      out_ << "Entry " << n << "'s settings are already the draft.\n";
    } else {
      out_ << "Entry " << n << "'s settings are now the draft: " << joined(changes, "; ") << ".\n";
      out_ << "The draft they replaced is entry " << kept << " (gui-session restore " << kept
           << " brings it back).\n";
      if (!command_.apply)
        out_ << "Every console shows them as not applied; choose Apply there, or restore with "
                "--apply.\n";
    }
    if (command_.apply) {
      out_ << (apply_error.empty() ? "Applied" : "Apply failed: " + printable(apply_error))
           << " (history entry " << applied_entry.dump() << ").\n";
    }
  }
  if (!apply_error.empty()) return common::fail("");
  return {};
}

// A positive entry number, all digits.
std::optional<long long> entry_number(const std::string& text) {
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number < 1)
    return std::nullopt;
  return number;
}

}  // namespace

common::Result<CommandLine> split_command_line(const std::vector<std::string>& args) {
  static const char* const kCommands[] = {"history", "show", "restore", "status"};
  CommandLine line;
  std::vector<std::string> words;
  bool json = false, apply = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "--apply") {
      apply = true;
    } else if (arg.starts_with("-")) {
      line.options.push_back(arg);
      // Every option but --help takes a value.
      if (arg != "--help" && arg != "-h" && i + 1 < args.size()) line.options.push_back(args[++i]);
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) {
    if (json || apply)
      return common::fail(std::string(json ? "--json" : "--apply") +
                          " needs a command (see --help)");
    return line;
  }
  Command command{.name = words.front(), .json = json, .apply = apply};
  if (std::find(std::begin(kCommands), std::end(kCommands), command.name) == std::end(kCommands)) {
    return common::fail("Unknown command " + printable(command.name, 32) + " (see --help)");
  }
  const bool numbered = command.name == "show" || command.name == "restore";
  if (numbered) {
    if (words.size() < 2)
      return common::fail(command.name + " needs an entry number (see gui-session history)");
    const auto number = entry_number(words[1]);
    if (!number)
      return common::fail("Not an entry number: " + printable(words[1], 32) +
                          " (see gui-session history)");
    command.number = *number;
  }
  if (words.size() > (numbered ? 2u : 1u)) {
    return common::fail("Unexpected argument " + printable(words[numbered ? 2 : 1], 32) +
                        " (see --help)");
  }
  if (apply && command.name != "restore")
    return common::fail("--apply belongs to restore (see --help)");
  line.command = command;
  return line;
}

int run_command(const Command& command, const Options& options, const Content& content,
                const Invocation& invocation, std::ostream& out, std::ostream& err) {
  Commands commands(command, options, content, invocation, out);
  common::Status done;
  if (command.name == "history")
    done = commands.history();
  else if (command.name == "show")
    done = commands.show();
  else if (command.name == "restore")
    done = commands.restore();
  else
    done = commands.status();
  out.flush();
  if (done) return 0;
  if (!done.error().empty()) err << "gui-session: " << printable(done.error()) << "\n";
  return 1;
}

}  // namespace host
