/*
 * Shows one history entry with its settings, its result and how it differs from what is applied
 * now. The command takes a single snapshot, finds the entry in it and works out the applied
 * settings from it, then writes either JSON or text from the same values. It changes nothing in
 * the state directory.
 */
#include <algorithm>

#include "host/operator/commands.hpp"
#include "host/operator/entry_text.hpp"

namespace host {

common::Status show_command(const CommandContext& ctx) {
  auto snapshot = read_snapshot(ctx.options);
  if (!snapshot) return common::fail(snapshot.error());
  auto found = entry_of(*snapshot, ctx.command.number);
  if (!found) return common::fail(found.error());
  const HistoryEntry& entry = **found;
  const std::string result = result_of(entry, *snapshot);
  const Applied applied = applied_settings(*snapshot, ctx.options);
  const std::vector<SettingLine> lines = ctx.text.describe(entry.settings);
  // Unset means the applied settings are not known; an empty list means the entry matches them.
  // The two are told apart in both outputs.
  std::optional<std::vector<std::string>> changes;
  if (applied.settings) changes = ctx.text.changes(*applied.settings, entry.settings);

  if (ctx.command.json) {
    Json settings = entry.settings;
    settings.erase("password");
    // Read from the entry, since the copy has just lost its password; the JSON tells only whether
    // one is set.
    settings["password_set"] = entry.settings.value("password", "") != "";
    Json shown = Json::array();
    for (const SettingLine& line : lines)
      shown.push_back({{"key", line.key}, {"label", line.label}, {"value", line.value}});
    // `*found` points into `snapshot->history`, so the difference from its first element is the
    // entry's index.
    const auto index = static_cast<std::size_t>(*found - snapshot->history.data());
    Json out = entry_json(entry, result, ctx.changes_before(*snapshot, index));
    out["output"] = text_or_null(entry.output);
    out["settings"] = std::move(settings);
    out["shown"] = std::move(shown);
    out["applied_entry"] = applied.entry > 0 ? Json(applied.entry) : Json(nullptr);
    out["changes_from_applied"] = changes ? Json(*changes) : Json(nullptr);
    ctx.print(out);
    return {};
  }
  ctx.out << "Entry " << entry.number << ": " << shown_time(entry.time) << ", "
          << who(entry.user, entry.instance) << ", " << result_text(entry, result) << "\n";
  // Counted in UTF-16 units, because `size()` of the UTF-8 text would count "é" as two and shift
  // the column. With labels of 4 and 10 units the width is 10, and the shorter gets 10 - 4 + 2 = 8
  // blanks.
  std::size_t width = 0;
  for (const SettingLine& line : lines) width = std::max(width, to_utf16(line.label).size());
  for (const SettingLine& line : lines) {
    ctx.out << "  " << printable(line.label)
            << std::string(width - to_utf16(line.label).size() + 2, ' ') << printable(line.value)
            << "\n";
  }
  if (!entry.output.empty()) {
    ctx.out << "The hook's output ended with:\n";
    std::string output = printable_lines(entry.output);
    // The newline is added only when the output lacks one, so the next line starts at the margin
    // without a blank line.
    ctx.out << output << (output.ends_with('\n') ? "" : "\n");
  }
  if (!changes) {
    ctx.out << "What is applied now is not known"
            << (snapshot->state && snapshot->state->applied_revision > 0
                    ? "."
                    : ": nothing has been applied yet.")
            << "\n";
  } else if (changes->empty()) {
    ctx.out << "These are the settings applied now.\n";
  } else {
    // The entry number is 0 when the applied settings came from the settings file, and is then
    // left out.
    ctx.out << "From what is applied now"
            << (applied.entry > 0 ? " (entry " + std::to_string(applied.entry) + ")" : "")
            << " to entry " << entry.number << ": " << joined(*changes, "; ") << "\n";
  }
  return {};
}

}  // namespace host
