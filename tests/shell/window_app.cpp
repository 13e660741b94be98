// The console's own start-up, window and command table with a test page compiled in instead of
// the built page, plus commands through which that page reports what it observed.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "shell/commands.hpp"
#include "shell/webview/console.hpp"

int main() {
  using common::Json;
  using common::Result;
  using shell::ArgType;
  using shell::CommandContext;
  using shell::RunsOn;

  // A test server's endpoint is on this console's own host, the only one direct SSH reaches.
  const char* test_endpoint = std::getenv("CONSOLE_TEST_ENDPOINT");
  shell::CommandTable table = shell::make_command_table(
      test_endpoint == nullptr ? std::string()
                               : Json::parse(test_endpoint).at("host").get<std::string>());
  table.add({.name = "report",
             .runs_on = RunsOn::kMainThread,
             .args = {{"line", ArgType::kAny}},
             .body = [](const Json& args, CommandContext&) -> Result<Json> {
               std::printf("%s\n", common::compact_json(args.at("line")).c_str());
               std::fflush(stdout);
               return Json(nullptr);
             }});
  // The endpoint of a test server that the page connects to instead of its usual run, when the
  // test gives one.
  table.add({.name = "test_endpoint",
             .runs_on = RunsOn::kMainThread,
             .args = {},
             .body = [](const Json&, CommandContext&) -> Result<Json> {
               const char* endpoint = std::getenv("CONSOLE_TEST_ENDPOINT");
               return endpoint == nullptr ? Json(nullptr) : Json::parse(endpoint);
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
  // The test page's own built-in files, as text.
  table.add({.name = "builtin_text",
             .runs_on = RunsOn::kMainThread,
             .args = {{"path", ArgType::kString}},
             .body = [](const Json& args, CommandContext&) -> Result<Json> {
               const std::string name = std::string(shell::webview::kPageResourcePrefix) +
                                        args.at("path").get<std::string>();
               GBytes* bytes =
                   g_resources_lookup_data(name.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
               if (bytes == nullptr) return common::fail("no built-in file " + name);
               gsize size = 0;
               const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
               std::string text(data, size);
               g_bytes_unref(bytes);
               return Json(text);
             }});
  // Makes the given files the current UI release and reloads the page from a worker thread, as
  // the UI sync's roll-back does.
  table.add({.name = "install_test_release",
             .runs_on = RunsOn::kBlockingWorker,
             .args = {{"files", ArgType::kObject}},
             .body = [](const Json& args, CommandContext& context) -> Result<Json> {
               auto installed = context.state.ui_releases->with(
                   [&](uisync::UiReleaseState& state) -> common::Status {
                     state.version = std::string(64, 'f');
                     state.files.clear();
                     for (const auto& [path, text] : args.at("files").items()) {
                       state.files[path] = text.get<std::string>();
                     }
                     return {};
                   },
                   uisync::kAssetLockFailed);
               if (!installed) return common::fail(installed.error());
               context.window->reload();
               return Json(nullptr);
             }});
  shell::webview::run_console(std::move(table));
}
