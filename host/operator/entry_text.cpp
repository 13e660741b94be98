/*
 * Words the parts of a history entry for people and builds its JSON form for scripts. The text
 * functions pass stored names, times and errors through printable, so control characters in them
 * do not reach the terminal. entry_json keeps the values as they are stored, and their escaping is
 * left to terminal_json when the answer is printed.
 */
#include "host/operator/entry_text.hpp"

#include <algorithm>

#include "host/operator/printable.hpp"

namespace host {

// Rewrites just a text of 20 characters with T at index 10 and Z at the end; any other shape is
// shown as it is, made printable.
std::string shown_time(const std::string& time) {
  std::string text = printable(time, 32);
  if (text.size() == 20 && text[10] == 'T' && text.back() == 'Z') {
    text[10] = ' ';
    text.pop_back();
    text += " UTC";
  }
  return text;
}

// Seconds are shown up to 119 and whole minutes from 120 on: 119999 ms gives "119 s ago", 180000
// ms "3 min ago". A negative age, as from clocks that disagree, becomes "0 s ago".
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

// The result comes separately because callers work it out from the entry and the snapshot
// together. A result that matches no case is shown unchanged.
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
  // A kept draft already names its entry in the text above, so the suffix is limited to entries
  // that are an Apply.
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

}  // namespace host
