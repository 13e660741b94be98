// The native_update command's work, without the window: the feed query through the host, the
// updater, the progress events and the install. The shell supplies the link and the window.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/progress.hpp"
#include "common/result.hpp"
#include "update/install.hpp"
#include "update/updater.hpp"

namespace update {

inline constexpr std::string_view kNoFeedConfigured = "No native release feed configured";
inline constexpr std::string_view kApplicationCurrent = "Native application is current";
inline constexpr std::string_view kUpdateLaunched = "Native update launched";

struct NativeUpdateSettings {
  UpdaterSettings updater;
  InstallSettings install;
};

// Asks the host for the feed: {"op":"native_feed"} through the link, its lock held only for
// that exchange.
using FeedQuery = std::function<common::Result<common::Json>()>;
using common::EmitEvent;
// Asks the application to exit with status 0 once the command's answer has been given.
using RequestExit = std::function<void()>;

// The whole command: one of the three answers above, or the rejection text.
common::Result<std::string> native_update(const FeedQuery& query_feed,
                                          const NativeUpdateSettings& settings,
                                          const EmitEvent& emit, const RequestExit& request_exit);

}  // namespace update
