// The operators' commands, one file each; operator_commands.cpp runs the one asked for.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "host/effects/configuration.hpp"
#include "host/engine/content.hpp"
#include "host/engine/history_view.hpp"
#include "host/engine/settings_text.hpp"
#include "host/operator/command_line.hpp"
#include "host/operator/printable.hpp"
#include "host/operator/snapshot.hpp"
#include "host/system/invocation.hpp"

namespace host {

// What a command works with: what was asked, by whom, over which configuration and content,
// and where its answer goes.
struct CommandContext {
  const Command& command;
  const Options& options;
  const Content& content;
  const Invocation& invocation;
  std::ostream& out;
  SettingsText text;

  void print(const Json& json) const { out << terminal_json(json) << "\n"; }
  // What changed from the Apply before entry `index` of the snapshot's history to it.
  std::vector<std::string> changes_before(const Snapshot& snapshot, std::size_t index) const {
    return host::changes_before(snapshot.history, index, text);
  }
};

common::Status history_command(const CommandContext& ctx);
common::Status show_command(const CommandContext& ctx);
common::Status status_command(const CommandContext& ctx);
common::Status restore_command(const CommandContext& ctx);

}  // namespace host
