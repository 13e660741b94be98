// native_update: the host names the release feed over the link; the update library does the
// rest with the updater that start-up registered.
#include "shell/commands.hpp"

namespace shell {

using common::Json;
using common::Result;

void register_native_update_command(CommandTable& table) {
  table.add({
      .name = "native_update",
      // The download and the install block (libcurl, the 3 s start check), so the body takes
      // a worker of its own rather than holding up the asynchronous commands.
      .runs_on = RunsOn::kBlockingWorker,
      .args = {},
      .body = [](const Json&, CommandContext& context) -> Result<Json> {
        if (!context.updater) return common::fail(std::string(update::kNoReleaseKey));
        const std::shared_ptr<control::LinkSlot> link = context.state.link;
        const std::shared_ptr<WindowSink> window = context.window;
        auto answer = update::native_update(
            // The slot's lock is held for this exchange only.
            [&] {
              return link->request(Json{{"op", "native_feed"}});
            },
            *context.updater,
            [&](std::string_view event, const Json& payload) {
              if (window) window->emit(event, payload);
            },
            // Carried out by the dispatcher once the page has this command's answer.
            [&] { context.exit_after_answer = true; });
        if (!answer) return common::fail(std::move(answer.error()));
        return Json(std::move(*answer));
      },
  });
}

}  // namespace shell
