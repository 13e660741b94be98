// Installing a verified release in place of the running executable: staged beside it, the old
// program kept as the previous copy, the new one started and watched for its first seconds,
// and the old one put back when the new one does not stay up.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace update {

inline constexpr std::string_view kNotAnElfRelease = "Expected a signed Linux portable ELF release";
inline constexpr std::string_view kExitedDuringStartup =
    "Updated application exited during startup";
// How long the new program must stay up before the old one gives way.
inline constexpr std::chrono::milliseconds kStartupCheckDelay = std::chrono::seconds(3);

struct InstallSettings {
  std::filesystem::path executable;  // empty: the running executable
  std::chrono::milliseconds startup_check = kStartupCheckDelay;
};

// The running executable's full path as the operating system reports it.
common::Result<std::filesystem::path> running_executable();

// The executable's path with its extension replaced by "update-<pid>" (or that appended).
std::filesystem::path staged_path(const std::filesystem::path& executable, pid_t pid);

// The executable's path with its extension replaced by "previous".
std::filesystem::path previous_path(const std::filesystem::path& executable);

// Puts the release in the executable's place and starts it. On success the new program runs
// and the previous copy holds the old one; on any failure the executable's path holds the old
// program, and the staged file is gone in every case. Every file is on disk before it is
// renamed, and the directory after, so that a power cut leaves the old program, or the new one
// with a whole previous copy.
common::Status install(std::string_view release, const InstallSettings& settings = {});

}  // namespace update
