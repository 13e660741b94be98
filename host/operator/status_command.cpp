/*
 * Reports the game server's state, whether the draft differs from what is applied, the last Apply
 * and the consoles lately heard from. One snapshot and one reading of the clock feed the whole
 * answer, which is then written as JSON or as text. A console's last sign of life is the later of
 * its stored report and its presence record.
 */
#include <algorithm>

#include "host/effects/game_server.hpp"
#include "host/engine/restore.hpp"
#include "host/operator/commands.hpp"
#include "host/operator/entry_text.hpp"
#include "host/storage/consoles.hpp"
#include "host/storage/presence.hpp"
#include "host/system/clock.hpp"

namespace host {

namespace {

constexpr long long kRecentConsoleMs = 10LL * 60 * 1000;  // "seen in the last 10 minutes"
// Bounds what a console's own report can take up on a line.
constexpr std::size_t kShownReportChars = 64;

// The consoles heard from in the last 10 minutes, the latest first.
Json consoles_json(const Options& options, const Json& reports, long long now) {
  Json consoles = Json::array();
  for (const auto& [instance, report] : reports.items()) {
    // A report without a time counts as 0, so such a console is listed only if its presence record
    // is recent.
    long long seen = report.value("time", 0LL);
    if (const auto heard = Presence::last_heard(options.state_dir, instance))
      seen = std::max(seen, *heard);
    // The limit itself still counts: a console heard from 600,000 ms ago is listed, one at 600,001
    // ms is not.
    if (now - seen > kRecentConsoleMs) continue;
    // A member the report lacks becomes null, so each console has the same keys.
    auto field = [&](const char* key) {
      return report.contains(key) ? report[key] : Json(nullptr);
    };
    // The time is kept twice: as text for the JSON answer, and in milliseconds for the sort below
    // and the "ago" text.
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

}  // namespace

common::Status status_command(const CommandContext& ctx) {
  auto snapshot = read_snapshot(ctx.options);
  if (!snapshot) return common::fail(snapshot.error());
  auto reports = read_consoles(ctx.options.state_dir);
  if (!reports) return common::fail("The consoles' reports do not read: " + reports.error());
  const long long now = now_ms();
  const GameServer server = game_server_state(ctx.options);
  const Applied applied = applied_settings(*snapshot, ctx.options);
  const std::optional<Json> draft = draft_settings(*snapshot);
  std::vector<std::string> changes;
  bool draft_changed = false;
  if (draft && applied.settings) {
    changes = ctx.text.changes(*applied.settings, *draft);
    // Two tests, because the list of changes can be empty while the state does not hold the
    // applied settings. The draft then counts as changed, and the text answer says "edited back".
    draft_changed = !changes.empty() || !holds_settings(*snapshot->state, *applied.settings);
  } else if (draft) {
    // Without the applied settings only the revisions can be compared: a draft at 7 with 5 applied
    // has changed, but how is not known, so `changes` stays empty.
    draft_changed = snapshot->state->settings_revision != snapshot->state->applied_revision;
  }
  const HistoryEntry* last = nullptr;
  // Walks back from the newest entry and stops at the first that is an Apply; entries of other
  // kinds are passed over.
  for (auto it = snapshot->history.rbegin(); it != snapshot->history.rend() && !last; ++it) {
    if (it->is_apply()) last = &*it;
  }
  Json consoles = consoles_json(ctx.options, *reports, now);

  if (ctx.command.json) {
    Json last_apply = nullptr;
    if (last) {
      // `last` points into the history, so the difference from its first element is the index
      // `changes_before` takes.
      const auto index = static_cast<std::size_t>(last - snapshot->history.data());
      last_apply =
          entry_json(*last, result_of(*last, *snapshot), ctx.changes_before(*snapshot, index));
    }
    // Dropped only now, as the sort has already used it; the JSON answer keeps the time as text.
    for (Json& console : consoles) console.erase("last_seen_ms");
    ctx.print({{"server", game_server_text(server)},
               {"draft_changed", draft_changed},
               {"changes", changes},
               {"applied_entry", applied.entry > 0 ? Json(applied.entry) : Json(nullptr)},
               {"last_apply", std::move(last_apply)},
               {"consoles", std::move(consoles)}});
    return {};
  }
  ctx.out << "Game server: " << game_server_text(server) << "\n";
  // The order of the cases matters: `draft_changed` is also true when nothing was ever applied but
  // the draft's revision is above 0, so that case is tested before it.
  ctx.out << "Draft: ";
  if (!draft)
    ctx.out << "no console has opened a session yet\n";
  else if (!applied.settings && snapshot->state->applied_revision == 0)
    ctx.out << "nothing has been applied yet\n";
  else if (!applied.settings)
    ctx.out << (draft_changed ? "changed since the last Apply\n" : "as applied\n");
  else if (!draft_changed)
    ctx.out << "as applied\n";
  else
    ctx.out << "changed since the last Apply: "
            << (changes.empty() ? "edited back" : joined(changes, "; ")) << "\n";
  ctx.out << "Last Apply: ";
  if (last) {
    ctx.out << last->number << ", " << shown_time(last->time) << ", "
            << who(last->user, last->instance) << ", "
            << result_text(*last, result_of(*last, *snapshot)) << "\n";
  } else {
    ctx.out << "none kept\n";
  }
  ctx.out << "Consoles seen in the last 10 minutes: " << consoles.size() << "\n";
  for (const Json& console : consoles) {
    // Gives a field as terminal text: null becomes "?", a string is printed without its quotes,
    // and a number such as 1280 goes through its JSON dump.
    auto text = [&](const char* key) {
      const Json& value = console[key];
      return value.is_string() ? printable(value.get<std::string>(), kShownReportChars)
             : value.is_null() ? std::string("?")
                               : printable(value.dump(), kShownReportChars);
    };
    ctx.out << "  " << text("user") << "  console "
            << printable(console["instance"].get<std::string>(), kShownInstanceChars) << "  page "
            << text("page") << "  UI " << text("version") << "  input " << text("input_mode")
            << "  window " << text("width") << "×" << text("height") << "  last request "
            << ago(now - console["last_seen_ms"].get<long long>()) << "\n";
  }
  return {};
}

}  // namespace host
