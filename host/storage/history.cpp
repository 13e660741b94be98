/*
 * Keeps the history as one JSON object with the next number and the entries, oldest first. A
 * change loads the whole file, alters the list in memory and writes it all back, so the caller
 * must hold the state's lock throughout or another change could be lost. add returns the number by
 * which finish later finds the same entry to record its end. read reports a file that does not fit
 * as an error, while a change sets it aside and starts anew.
 */
#include "host/storage/history.hpp"

#include <algorithm>

#include "common/atomic_file.hpp"
#include "host/storage/side_file.hpp"

namespace host {

namespace fs = std::filesystem;

namespace {

// A failed hook's output is kept up to this many bytes, its end.
constexpr std::size_t kOutputTailBytes = 2000;

std::string tail_of(const std::string& output) {
  if (output.size() <= kOutputTailBytes) return output;
  // For 2,500 bytes this is 500. If that byte continues a character the start moves on, so the
  // tail may be slightly shorter than the bound but never longer.
  std::size_t from = output.size() - kOutputTailBytes;
  // Start on a whole UTF-8 character.
  while (from < output.size() && (static_cast<unsigned char>(output[from]) & 0xC0) == 0x80) ++from;
  return output.substr(from);
}

// One entry that does not parse makes the whole file unfit, because entries_of dereferences each
// parsed entry without a check.
bool history_fits(const Json& json) {
  if (!json.is_object() || !json.contains("next") || !json["next"].is_number_integer() ||
      !json.contains("entries") || !json["entries"].is_array()) {
    return false;
  }
  return std::all_of(json["entries"].begin(), json["entries"].end(),
                     [](const Json& entry) { return history_entry_from_json(entry).has_value(); });
}

std::vector<HistoryEntry> entries_of(const Json& json) {
  std::vector<HistoryEntry> entries;
  for (const Json& entry : json["entries"]) entries.push_back(*history_entry_from_json(entry));
  return entries;
}

}  // namespace

// The descriptor is borrowed and never closed here, so it must stay open as long as this object
// makes changes. A negative one means that the file is written by its path.
History::History(const fs::path& dir, std::size_t limit, int dir_fd)
    : path_(dir / "history.json"), limit_(limit), dir_fd_(dir_fd) {}

common::Result<std::vector<HistoryEntry>> History::read() const {
  auto json = read_side_file(path_, history_fits);
  if (!json) return common::fail(json.error());
  // Null stands for a file that does not exist yet, which is an empty history and no error.
  if (json->is_null()) return std::vector<HistoryEntry>();
  return entries_of(*json);
}

History::File History::load_for_change() const {
  const Json json = read_side_file_or_set_aside(path_, history_fits);
  File file;
  // With no file, or one just set aside, numbering starts at 1 with no entries.
  if (json.is_null()) return file;
  // A "next" of 3 beside an entry numbered 7 is raised to 8 below, so no kept number is given out
  // twice.
  file.next = json["next"].get<long long>();
  file.entries = entries_of(json);
  // Numbers only ever grow, whatever a hand edit did to "next".
  for (const HistoryEntry& entry : file.entries) file.next = std::max(file.next, entry.number + 1);
  return file;
}

common::Status History::store(const File& file) const {
  Json entries = Json::array();
  for (const HistoryEntry& entry : file.entries) entries.push_back(to_json(entry));
  // It holds the settings' passwords, as the state does: for the tool's user only.
  const std::string text =
      common::compact_json({{"next", file.next}, {"entries", std::move(entries)}}) + "\n";
  if (dir_fd_ >= 0)
    return common::write_file_atomically_at(dir_fd_, "history.json", text, 0600, path_);
  return common::write_file_atomically(path_, text, 0600);
}

common::Result<long long> History::add(HistoryEntry entry) {
  File file = load_for_change();
  // Whatever number the caller's entry carried is overwritten.
  entry.number = file.next++;
  entry.output = tail_of(entry.output);
  const long long number = entry.number;
  file.entries.push_back(std::move(entry));
  // With a limit of 100, the 101st entry pushes out the first. A file that grew under a larger
  // limit is cut to the bound in one go.
  if (file.entries.size() > limit_) {
    file.entries.erase(file.entries.begin(),
                       file.entries.end() - static_cast<std::ptrdiff_t>(limit_));
  }
  // The advanced "next" is stored together with the entry, so a failed write uses up no number.
  if (auto stored = store(file); !stored) return common::fail(stored.error());
  return number;
}

// Looks the entry up by number, since its position shifts as older entries are dropped.
common::Status History::finish(long long number, const std::string& result,
                               const std::string& error, const std::string& output) {
  File file = load_for_change();
  for (HistoryEntry& entry : file.entries) {
    if (entry.number != number) continue;
    entry.result = result;
    entry.error = error;
    entry.output = tail_of(output);
    return store(file);
  }
  return {};  // no longer kept: nothing to record
}

}  // namespace host
