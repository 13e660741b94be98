/*
 * Runs one operator command and turns its status into an exit code.
 */
#include "host/operator/operator_commands.hpp"

#include <ostream>

#include "host/operator/commands.hpp"

namespace host {

int run_command(const Command& command, const Options& options, const Content& content,
                const Invocation& invocation, std::ostream& out, std::ostream& err) {
  const CommandContext ctx{command, options, content, invocation, out, SettingsText(content)};
  common::Status done;
  if (command.name == "history")
    done = history_command(ctx);
  else if (command.name == "show")
    done = show_command(ctx);
  else if (command.name == "restore")
    done = restore_command(ctx);
  else
    done = status_command(ctx);
  // Flushed before the error is written, so that the answer comes first when both streams go to
  // one terminal.
  out.flush();
  if (done) return 0;
  // An error with an empty text still gives exit status 1 but prints no line.
  if (!done.error().empty()) err << "gui-session: " << printable(done.error()) << "\n";
  return 1;
}

}  // namespace host
