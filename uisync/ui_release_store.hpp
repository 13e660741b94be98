// The UI release store shared by the page scheme's override, the sync and the hand-off: the
// current and previous synced release, the rejected version and the unconfirmed flag. Held in
// memory only; every start begins with the built-in page. (A native release, the console's own
// executable, is update::NativeRelease.)
#pragma once

#include <map>
#include <string>

#include "common/guarded.hpp"
#include "common/json.hpp"

namespace uisync {

// Relative path (no leading "/") to the file's bytes, in byte-wise order of the paths.
using FileMap = std::map<std::string, std::string, std::less<>>;

// A verified UI bundle: its version (64 lowercase hex digits) and files.
struct UiRelease {
  std::string version;
  FileMap files;
};

// What the store holds, behind its lock.
struct UiReleaseState {
  std::string version;  // "" while the built-in page is in use
  FileMap files;
  std::string previous_version;
  FileMap previous_files;
  std::string rejected_version;
  bool unconfirmed = false;
};

inline constexpr std::string_view kAssetLockFailed = "Asset lock failed";
inline constexpr std::string_view kDraftLockFailed = "Draft lock failed";

using UiReleaseStore = common::Guarded<UiReleaseState>;

// What the last handoff stored until a resume takes it; null initially.
using HandoffDraft = common::Guarded<common::Json>;

}  // namespace uisync
