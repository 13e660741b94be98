#include "uisync/sync.hpp"

#include <string>
#include <thread>
#include <utility>

#include "common/worker.hpp"
#include "uisync/bundle.hpp"

namespace uisync {

namespace {

using common::Json;

// Makes the previous release current again and forgets it.
void restore_previous(UiReleaseState& state) {
  state.version = std::exchange(state.previous_version, std::string());
  state.files = std::exchange(state.previous_files, FileMap());
  state.unconfirmed = false;
}

}  // namespace

common::Result<bool> sync_ui(const Exchange& exchange, UiReleaseStore& releases,
                             const EmitEvent& emit, const StartWatchdog& start_watchdog) {
  auto known_version = releases.with(
      [](UiReleaseState& state) -> common::Result<std::string> { return state.version; },
      kAssetLockFailed);
  if (!known_version) return common::fail(std::move(known_version.error()));

  const Json request = {{"op", "ui"}, {"known_version", std::move(*known_version)}};
  // The callback holds its own copy of emit: a link may still report progress from its reader
  // thread after the requester has given up on a reply and returned.
  const ReplyProgress progress =
      std::make_shared<const std::function<void(std::uint64_t)>>([emit](std::uint64_t n) {
        common::emit_progress(emit, common::downloading_progress(n, std::nullopt));
      });

  // Only an exchange that started is followed by the idle event.
  auto exchanged = exchange(request, progress);
  if (!exchanged) return common::fail(std::move(exchanged.error()));
  common::emit_progress(emit, common::idle_progress());
  auto& reply = *exchanged;
  if (!reply) return common::fail(std::move(reply.error()));
  if (reply->is_null()) return false;

  auto release = verify_bundle(std::move(*reply));
  if (!release) return common::fail(std::move(release.error()));

  auto accepted = releases.with(
      [&](UiReleaseState& state) -> common::Result<bool> {
        // While a release waits for its page, no other one is accepted.
        if (state.unconfirmed || release->version == state.rejected_version) return false;
        state.previous_version = std::exchange(state.version, std::move(release->version));
        state.previous_files = std::exchange(state.files, std::move(release->files));
        state.unconfirmed = true;
        return true;
      },
      kAssetLockFailed);
  if (!accepted || !*accepted) return accepted;

  if (auto started_watchdog = start_watchdog(); !started_watchdog) {
    // Without a watchdog nothing would ever roll the release back: undo the acceptance. The
    // release itself is not at fault, so it is not refused later.
    (void)releases.with(
        [](UiReleaseState& state) -> common::Status {
          if (state.unconfirmed) restore_previous(state);
          return {};
        },
        kAssetLockFailed);
    return common::fail(std::move(started_watchdog.error()));
  }
  return true;
}

bool roll_back_unconfirmed(UiReleaseStore& releases, const ReloadMainWindow& reload) {
  const auto rolled_back = releases.with(
      [](UiReleaseState& state) -> common::Result<bool> {
        if (!state.unconfirmed) return false;
        state.rejected_version = state.version;
        restore_previous(state);
        return true;
      },
      kAssetLockFailed);
  if (!rolled_back || !*rolled_back) return false;
  if (reload) reload();
  return true;
}

common::Status start_confirmation_watchdog(std::shared_ptr<UiReleaseStore> releases,
                                           ReloadMainWindow reload,
                                           std::chrono::milliseconds delay) {
  return common::run_detached([releases = std::move(releases), reload = std::move(reload), delay] {
    std::this_thread::sleep_for(delay);
    roll_back_unconfirmed(*releases, reload);
  });
}

common::Status handoff(HandoffDraft& draft, Json value) {
  if (common::compact_json(value).size() > kMaxDraftJsonBytes) {
    return common::fail(kDraftExceedsBound);
  }
  return draft.with(
      [&](Json& held) -> common::Status {
        held = std::move(value);
        return {};
      },
      kDraftLockFailed);
}

common::Result<Json> resume(UiReleaseStore& releases, HandoffDraft& draft, bool* confirmed) {
  const auto was_unconfirmed = releases.with(
      [](UiReleaseState& state) -> common::Result<bool> {
        return std::exchange(state.unconfirmed, false);
      },
      kAssetLockFailed);
  if (!was_unconfirmed) return common::fail(was_unconfirmed.error());
  if (confirmed != nullptr) *confirmed = *was_unconfirmed;
  return draft.with([](Json& held) -> common::Result<Json> { return std::exchange(held, nullptr); },
                    kDraftLockFailed);
}

}  // namespace uisync
