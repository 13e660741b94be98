// The page-facing command table as plain data: each command's name, the thread it runs on, the
// arguments it requires and its body. The webview layer dispatches into it; tests drive it
// without a window.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/alerts.hpp"
#include "shell/app_state.hpp"
#include "uisync/sync.hpp"
#include "update/native_update.hpp"

namespace shell {

// The main window as command bodies see it. Every member may be called from any thread: the
// webview layer carries the work over to the main thread, and drops it once the window is gone.
class WindowSink {
 public:
  virtual ~WindowSink() = default;
  // Delivers a named event with its payload to the page's listeners.
  virtual void emit(std::string_view event, const common::Json& payload) = 0;
  // Runs a script in the page's main frame; its result and errors are not reported.
  virtual void run_script(std::string script) = 0;
  // Loads the page again from the page scheme.
  virtual void reload() = 0;
  // Ends the event loop, so that the application exits with status 0. Bodies do not call it:
  // they set CommandContext::exit_after_answer, so that their answer reaches the page first.
  virtual void exit_application() = 0;
};

struct CommandContext {
  AppState state;
  std::shared_ptr<WindowSink> window;  // the window labelled "main"
  // The native updater, registered at start-up with the release public key.
  std::shared_ptr<const update::NativeUpdateSettings> updater;
  // The desktop notifications; none where the console runs without a desktop (tests).
  std::shared_ptr<Alerts> alerts;
  // Set by a body after which the console is to exit (native_update once the new program
  // runs). The dispatcher asks the window to exit only once it has handed this invocation's
  // answer to its responder: an exit asked for from inside the body would be queued ahead of
  // the answer, and the event loop would end with the page's message unanswered.
  bool exit_after_answer = false;
};

enum class RunsOn {
  kMainThread,      // synchronously inside the bridge's dispatch
  kBlockingWorker,  // on a pool thread that no other body holds; answered when the body returns
  kAsync,           // on the one async worker, in turn with other async bodies; never blocks long
};

enum class ArgType { kString, kUnsigned16, kAny, kObject };

// A required argument (or, inside a kObject, a required member).
struct ArgSpec {
  ArgSpec(std::string name, ArgType type, std::vector<ArgSpec> members = {})
      : name(std::move(name)), type(type), members(std::move(members)) {}

  std::string name;
  ArgType type;
  std::vector<ArgSpec> members;  // for kObject
};

// The arguments are the invocation's own: a body may wipe a secret in them as soon as it is
// done with it (the dispatcher wipes them all once the body ends).
using CommandBody =
    std::function<common::Result<common::Json>(common::Json& args, CommandContext& context)>;

struct PageCommand {
  std::string name;
  RunsOn runs_on = RunsOn::kMainThread;
  std::vector<ArgSpec> args;
  CommandBody body;
};

class CommandTable {
 public:
  // Registering a name twice is a programming error and throws std::logic_error.
  void add(PageCommand command);
  const PageCommand* find(std::string_view name) const;

 private:
  std::map<std::string, PageCommand, std::less<>> commands_;
};

// The bridge's own argument error for args that lack a required member or carry one of the
// wrong type; nothing when the body may run. Members beyond the required ones are ignored.
std::optional<std::string> check_args(const PageCommand& command, const common::Json& args);

// Starts a new system ssh link; auto_connect takes it as a parameter so that the table is
// built without the transport.
using ClientLinkStarter = std::function<common::Result<std::unique_ptr<control::Link>>()>;

// auto_connect, request, disconnect and controller_state.
void register_link_commands(CommandTable& table, ClientLinkStarter start_client_link);

// sync_ui (on a blocking worker), handoff and resume (on the main thread). The watchdog delay
// is shortened only by tests.
void register_ui_release_commands(
    CommandTable& table, std::chrono::milliseconds watchdog_delay = uisync::kConfirmationDelay);

// Takes a newly opened link into use, for auto_connect and connect: its answer to
// {"op":"snapshot"}, taken outside the slot's lock, then it replaces the held link. A failure
// discards the new link and leaves the slot as it was.
common::Result<common::Json> adopt_link(common::Result<std::unique_ptr<control::Link>> link,
                                        control::LinkSlot& slot);

// connect and probe: the direct SSH session, to `own_host` (the host auto_connect logs in to)
// and nowhere else.
void register_direct_commands(CommandTable& table, std::string own_host);

// native_update: the feed query over the link, then the updater registered in the context.
void register_native_update_command(CommandTable& table);

// notify: the page asks for an alert of one of the page's kinds, by name (kPageAlertKinds).
void register_alert_command(CommandTable& table);

// The product's table: every subsystem's commands; auto_connect logs in to `ssh_host` (by
// default the build's default host).
CommandTable make_command_table(std::string ssh_host = {});

}  // namespace shell
