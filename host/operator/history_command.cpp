/*
 * Lists the history, newest entry first, as aligned text or as a JSON array. One pass over the
 * snapshot builds both forms, so they agree in order and content, and the command's json flag then
 * picks the one to print. Text columns need a second pass, since their widths depend on the
 * longest value.
 */
#include <algorithm>

#include "host/operator/commands.hpp"
#include "host/operator/entry_text.hpp"

namespace host {

common::Status history_command(const CommandContext& ctx) {
  auto snapshot = read_snapshot(ctx.options);
  if (!snapshot) return common::fail(snapshot.error());
  const auto& entries = snapshot->history;
  Json list = Json::array();
  struct Line {
    std::string number, time, who, result, changes;
  };
  std::vector<Line> lines;
  // The snapshot holds the oldest entry first, so the walk goes backwards. Testing before the
  // decrement lets the unsigned index end after 0 and skips an empty history.
  for (std::size_t i = entries.size(); i-- > 0;) {
    const HistoryEntry& entry = entries[i];
    const std::string result = result_of(entry, *snapshot);
    const std::vector<std::string> changes = ctx.changes_before(*snapshot, i);
    list.push_back(entry_json(entry, result, changes));
    lines.push_back({std::to_string(entry.number), shown_time(entry.time),
                     who(entry.user, entry.instance), result_text(entry, result),
                     i == 0            ? "—"
                     : changes.empty() ? "no change"
                                       : joined(changes, "; ")});
  }
  // Comes before the test for an empty history, so that a script gets an empty array and not a
  // sentence.
  if (ctx.command.json) {
    ctx.print(list);
    return {};
  }
  if (lines.empty()) {
    ctx.out << "No Apply has been kept yet.\n";
    return {};
  }
  std::size_t number_width = 0, who_width = 0, result_width = 0;
  for (const Line& line : lines) {
    number_width = std::max(number_width, line.number.size());
    // Widths are counted in UTF-16 units because bytes would overstate non-ASCII text: the "…" of
    // a shortened name is three bytes but one unit.
    who_width = std::max(who_width, to_utf16(line.who).size());
    result_width = std::max(result_width, to_utf16(line.result).size());
  }
  auto pad = [](const std::string& text, std::size_t width) {
    // min keeps the unsigned subtraction from wrapping round if a text is wider than its column.
    return text + std::string(width - std::min(width, to_utf16(text).size()), ' ');
  };
  for (const Line& line : lines) {
    ctx.out << std::string(number_width - line.number.size(), ' ') << line.number << "  "
            << line.time << "  " << pad(line.who, who_width) << "  "
            << pad(line.result, result_width) << "  " << line.changes << "\n";
  }
  return {};
}

}  // namespace host
