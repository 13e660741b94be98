// The console's own start-up, window and command table with a test page compiled in instead of
// the built page, plus commands through which that page reports what it observed.
#include <cstdio>
#include <stdexcept>

#include "shell/commands.hpp"
#include "shell/webview/console.hpp"

int main() {
  using common::Json;
  using common::Result;
  using shell::ArgType;
  using shell::CommandContext;
  using shell::RunsOn;

  shell::CommandTable table = shell::make_command_table();
  table.add({.name = "report",
             .runs_on = RunsOn::kMainThread,
             .args = {{"line", ArgType::kAny}},
             .body = [](const Json& args, CommandContext&) -> Result<Json> {
               std::printf("%s\n", common::compact_json(args.at("line")).c_str());
               std::fflush(stdout);
               return Json(nullptr);
             }});
  // From a worker thread, as the UI sync's progress events come.
  table.add({.name = "emit_test_event",
             .runs_on = RunsOn::kBlockingWorker,
             .args = {{"payload", ArgType::kAny}},
             .body = [](const Json& args, CommandContext& context) -> Result<Json> {
               context.window->emit("test-event", args.at("payload"));
               return Json(nullptr);
             }});
  table.add({.name = "throw",
             .runs_on = RunsOn::kBlockingWorker,
             .args = {},
             .body = [](const Json&, CommandContext&) -> Result<Json> {
               throw std::runtime_error("the body gave up");
             }});
  return shell::webview::run_console(std::move(table));
}
