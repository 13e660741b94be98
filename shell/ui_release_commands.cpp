/*
 * Registers the commands that fetch a UI release and carry the page's draft across the reload.
 * sync_ui exchanges messages over the link and supplies the watchdog that can roll the page back;
 * handoff stores the draft, and resume gives it back and reports whether a release was confirmed.
 * They share the release store and draft in the context's state.
 */
#include <memory>
#include <utility>

#include "shell/commands.hpp"
#include "uisync/sync.hpp"

namespace shell {

using common::Json;
using common::Result;

void register_ui_release_commands(CommandTable& table, std::chrono::milliseconds watchdog_delay) {
  table.add({
      .name = "sync_ui",
      .runs_on = RunsOn::kBlockingWorker,
      .args = {},
      .body = [watchdog_delay](const Json&, CommandContext& context) -> Result<Json> {
        const std::shared_ptr<WindowSink> window = context.window;
        const std::shared_ptr<uisync::UiReleaseStore> releases = context.state.ui_releases;
        const std::shared_ptr<Alerts> alerts = context.alerts;
        // Holds its own reference to the window, and events are dropped when there is none.
        auto emit = [window](std::string_view event, const Json& payload) {
          if (window) window->emit(event, payload);
        };
        // Captures this body's locals by reference, so it may be called only while the body runs.
        // The action it passes on copies window and alerts instead, which keeps them alive until
        // the watchdog is done with them.
        auto start_watchdog = [&] {
          return uisync::start_confirmation_watchdog(
              releases,
              [window, alerts] {
                if (window) window->run_script("location.reload()");
                if (alerts) alerts->raise(AlertKind::kUiRolledBack);
              },
              watchdog_delay);
        };
        // Binds a reference to the link slot itself, so the state must outlive each use of this
        // callable.
        auto exchange = [&slot = *context.state.link](const Json& request,
                                                      const uisync::ReplyProgress& progress) {
          return slot.exchange(request, progress);
        };
        auto accepted = uisync::sync_ui(exchange, *releases, emit, start_watchdog);
        if (!accepted) return common::fail(std::move(accepted.error()));
        return Json(*accepted);
      },
  });
  table.add({
      .name = "handoff",
      .runs_on = RunsOn::kMainThread,
      .args = {{"draft", ArgType::kAny}},
      .body = [](const Json& args, CommandContext& context) -> Result<Json> {
        // A failed store goes back as the command's error; success answers with a JSON null.
        if (auto stored = uisync::handoff(*context.state.draft, args.at("draft")); !stored) {
          return common::fail(std::move(stored.error()));
        }
        return Json(nullptr);
      },
  });
  table.add({
      .name = "resume",
      .runs_on = RunsOn::kMainThread,
      .args = {},
      .body = [](const Json&, CommandContext& context) -> Result<Json> {
        // Stays false unless resume sets it, so an ordinary page load raises no alert.
        bool confirmed = false;
        auto draft = uisync::resume(*context.state.ui_releases, *context.state.draft, &confirmed);
        // The page of a new release has come up: the release is the console's now.
        if (confirmed && context.alerts) context.alerts->raise(AlertKind::kUiAccepted);
        return draft;
      },
  });
}

}  // namespace shell
