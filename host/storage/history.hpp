// The history of Applies: every Apply that a console or an operator starts is kept as a
// numbered entry in history.json in the state directory, with its time, who started it, its
// result and the settings it applied, so that operators can see what changed and go back to
// settings that worked. A draft that a restore replaces is kept the same way, so that the
// restore can be undone.
//
// The file is changed only under the session state's exclusive lock (store.hpp) and replaced
// atomically; readers need no lock. It keeps the newest entries up to a bound; numbers go on
// counting, so an entry keeps its number for as long as it is kept.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "host/engine/history_entry.hpp"

namespace host {

class History {
 public:
  // `dir_fd`, when given, is `dir` open (Store::dir_fd): the file is then changed only from it.
  History(const std::filesystem::path& dir, std::size_t limit, int dir_fd = -1);

  // The entries, oldest first; none when there is no history yet; an error naming the file
  // when it does not read.
  common::Result<std::vector<HistoryEntry>> read() const;

  // The following change the file and must be called with the state's lock held. A file that
  // does not read is set aside as history.json.unreadable and a new history begins.

  // Adds an entry under the next number (which it returns), dropping the oldest beyond the
  // bound.
  common::Result<long long> add(HistoryEntry entry);
  // Records how the Apply of entry `number` ended: result, error and output.
  common::Status finish(long long number, const std::string& result, const std::string& error,
                        const std::string& output);

  const std::filesystem::path& path() const { return path_; }

 private:
  struct File {
    long long next = 1;
    std::vector<HistoryEntry> entries;
  };
  File load_for_change() const;
  common::Status store(const File& file) const;

  std::filesystem::path path_;
  std::size_t limit_;
  int dir_fd_;
};

}  // namespace host
