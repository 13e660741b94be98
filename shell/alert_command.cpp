#include "shell/alerts.hpp"
#include "shell/commands.hpp"

namespace shell {

using common::Json;
using common::Result;

void register_alert_command(CommandTable& table) {
  table.add({
      .name = "notify",
      .runs_on = RunsOn::kMainThread,
      .args = {{"kind", ArgType::kString}},
      // Only a name from the fixed list: the text, the host's name and any detail are the
      // native side's. Whether the alert is shown (the gate, --notify) is not the page's to know.
      .body = [](const Json& args, CommandContext& context) -> Result<Json> {
        const auto kind = page_alert_named(args.at("kind").get_ref<const std::string&>());
        if (!kind) return common::fail("There is no notification of that kind");
        if (context.alerts) context.alerts->raise(*kind);
        return Json(nullptr);
      },
  });
}

}  // namespace shell
