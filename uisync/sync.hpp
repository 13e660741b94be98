// The page-facing side of UI releases: sync_ui fetches and accepts a release, handoff and
// resume carry a small draft across the page reload and confirm the new page, and the
// confirmation watchdog rolls back a release that no page confirms. Plain functions over the
// shared state, so that they run and are tested without a window.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "common/json.hpp"
#include "common/progress.hpp"
#include "common/result.hpp"
#include "uisync/ui_release_store.hpp"

namespace uisync {

inline constexpr std::string_view kDraftExceedsBound = "Draft exceeds bound";
inline constexpr std::size_t kMaxDraftJsonBytes = 8'192;
// How long an accepted release may wait for its page's resume before it is rolled back.
inline constexpr std::chrono::milliseconds kConfirmationDelay = std::chrono::seconds(15);

using common::EmitEvent;
// Reloads the main window's page, if the window still exists.
using ReloadMainWindow = std::function<void()>;
// Starts the confirmation watchdog of the release that sync_ui has just accepted.
using StartWatchdog = std::function<common::Status()>;
// Called with the count of reply bytes received so far, on the thread that reads the reply.
using ReplyProgress = std::shared_ptr<const std::function<void(std::uint64_t)>>;
// One exchange on the control link in use (the link slot's): the outer error when no exchange
// started (no link, a failed lock), else the exchange's own result.
using Exchange = std::function<common::Result<common::Result<common::Json>>(
    const common::Json& request, const ReplyProgress& progress)>;

// Asks the host for a newer UI release and accepts it when it verifies: true when the page
// must hand off and reload. Runs on a blocking worker; the exchange holds the link slot's lock,
// and the store's lock is held only briefly, never both at once.
common::Result<bool> sync_ui(const Exchange& exchange, UiReleaseStore& releases,
                             const EmitEvent& emit, const StartWatchdog& start_watchdog);

// The watchdog's work once its delay is over: when the current release is still
// unconfirmed, puts the previous one back, refuses the unconfirmed version from now on and
// reloads the page. True when it rolled back.
bool roll_back_unconfirmed(UiReleaseStore& releases, const ReloadMainWindow& reload);

// Starts the watchdog on a detached thread of its own; it keeps the store alive while it
// sleeps.
common::Status start_confirmation_watchdog(std::shared_ptr<UiReleaseStore> releases,
                                           ReloadMainWindow reload,
                                           std::chrono::milliseconds delay = kConfirmationDelay);

// Stores the page's draft for the next page; its compact JSON may be at most 8,192 bytes.
common::Status handoff(HandoffDraft& draft, common::Json value);

// Confirms the current release and takes the stored draft (null when there is none).
// `confirmed`, when given, is set to whether a release was waiting for this confirmation.
common::Result<common::Json> resume(UiReleaseStore& releases, HandoffDraft& draft,
                                    bool* confirmed = nullptr);

}  // namespace uisync
