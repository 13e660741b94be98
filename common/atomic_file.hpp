// Replacing a file so that a reader, or a process killed at any moment, only ever meets the
// old or the new content whole. The new content goes to a temporary file created beside the
// target under a name of its own (O_CREAT | O_EXCL | O_NOFOLLOW, so nothing planted under any
// name can redirect the write, and two writers of one target never share a temporary), is
// synced, renamed over the target, and the directory is synced. Every failure removes the
// temporary; the target then still holds its old content.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string_view>

#include "common/result.hpp"
#include "common/unique_fd.hpp"

namespace common {

// Writes every byte of `bytes` to `fd`, going on after partial writes and interrupted calls.
// The error is the errno of the write that failed, or 0 when a write accepted no bytes at
// all (repeating it would never end).
std::expected<void, int> write_all(int fd, std::string_view bytes);

// A new version of one file, being written. Destroying it before commit() removes it.
class FileReplacement {
 public:
  // Creates the temporary beside `target` with exactly `mode` (the umask does not apply).
  // `temporary`, when given, is the temporary's path instead of a name of its own, for callers
  // whose temporary must have a known name; nothing may exist at that path yet.
  static Result<FileReplacement> create(const std::filesystem::path& target, mode_t mode,
                                        const std::filesystem::path& temporary = {});
  // The same for the file `name` in the directory open as `dir_fd` (borrowed, kept open by the
  // caller until the replacement is done): every name is reached from that descriptor, never
  // through the directory's path. `shown` names the file in messages.
  static Result<FileReplacement> create_at(int dir_fd, const std::string& name, mode_t mode,
                                           const std::filesystem::path& shown);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // Appends bytes (all of them, or an error).
  Status write(std::string_view bytes);
  // Flushes what is written so far to disk, for callers that have more to do before commit().
  Status sync();
  // The temporary's descriptor, for writers that need more than write() (sizes, stamps).
  int fd() const { return fd_.get(); }
  const std::filesystem::path& temporary() const { return temporary_; }
  // Syncs and closes the temporary, renames it over the target and syncs the directory.
  // Once the rename is done the target holds the new content even when the directory's sync
  // then fails (that error is still returned: the new content may not survive a crash).
  Status commit();
  // Whether commit() renamed the temporary over the target: the target holds the new content,
  // even if the directory's sync then failed.
  bool replaced() const { return replaced_; }

 private:
  static Result<FileReplacement> make(int dir_fd, const std::filesystem::path& target, mode_t mode,
                                      const std::filesystem::path& named,
                                      const std::filesystem::path& shown);
  FileReplacement(int dir_fd, std::filesystem::path target, std::filesystem::path temporary,
                  UniqueFd fd, std::filesystem::path shown)
      : dir_fd_(dir_fd),
        target_(std::move(target)),
        temporary_(std::move(temporary)),
        fd_(std::move(fd)),
        shown_(std::move(shown)) {}
  void discard();

  int dir_fd_;  // AT_FDCWD: target_ and temporary_ are paths
  std::filesystem::path target_;
  std::filesystem::path temporary_;  // empty once renamed or removed
  UniqueFd fd_;
  std::filesystem::path shown_;  // the target, as messages name it
  bool replaced_ = false;
};

// The whole replacement in one call: `target` holds exactly `bytes` with mode `mode`, or it
// is unchanged and the error says why.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             mode_t mode);
// The same for the file `name` in the directory open as `dir_fd` (FileReplacement::create_at).
Status write_file_atomically_at(int dir_fd, const std::string& name, std::string_view bytes,
                                mode_t mode, const std::filesystem::path& shown);

// `target` becomes a copy of `source`, its bytes and permission bits, the same way: whole or
// not at all. A link at `source` is followed, one at `target` is replaced.
Status copy_file_atomically(const std::filesystem::path& source,
                            const std::filesystem::path& target);

// Removes the temporaries that writers of `target` killed before their commit left beside it
// (FileReplacement's own names only) and returns how many it removed. Call it only while no
// writer of `target` can be at work (under the lock its writers hold).
std::size_t remove_left_temporaries(const std::filesystem::path& target);
// The same for the file `name` in the directory open as `dir_fd`.
std::size_t remove_left_temporaries_at(int dir_fd, const std::string& name);

// Syncs a directory, so that renames and new names in it survive a crash.
Status sync_directory(const std::filesystem::path& dir);

}  // namespace common
