#include "shell/commands.hpp"

#include <limits>
#include <stdexcept>

namespace shell {

using common::Json;
using common::Result;

void CommandTable::add(PageCommand command) {
  if (!command.body) throw std::logic_error("command `" + command.name + "` has no body");
  const std::string name = command.name;
  if (!commands_.emplace(name, std::move(command)).second) {
    throw std::logic_error("command `" + name + "` is registered twice");
  }
}

const PageCommand* CommandTable::find(std::string_view name) const {
  const auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

namespace {

// JSON numbers arrive as signed, unsigned or floating values; a port is only a whole number
// in range, never 22.0 or true.
bool is_unsigned16(const Json& value) {
  // Unsigned values are compared without a conversion to signed: 65535 passes and 65536 does not.
  // A value stored as signed, such as -1, goes to the next test and fails its lower bound.
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= std::numeric_limits<std::uint16_t>::max();
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    return number >= 0 && number <= std::numeric_limits<std::uint16_t>::max();
  }
  return false;
}

std::string_view expected_text(ArgType type) {
  switch (type) {
    case ArgType::kString:
      return "expected a string";
    case ArgType::kUnsigned16:
      return "expected an unsigned 16-bit integer";
    case ArgType::kObject:
      return "expected an object";
    case ArgType::kAny:
      break;
  }
  return "expected a JSON value";
}

bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::kString:
      return value.is_string();
    case ArgType::kUnsigned16:
      return is_unsigned16(value);
    case ArgType::kObject:
      return value.is_object();
    case ArgType::kAny:
      return true;
  }
  return false;
}

// The problem with one value against what is wanted, naming nested members by their dotted path.
std::optional<std::string> value_problem(const Json& value, const ArgSpec& wanted,
                                         const std::string& path) {
  // The type is settled before the members are looked up, so the search below runs on an object
  // when a kObject is wanted. For connect, a port given as the string "22" yields "member `port`:
  // expected an unsigned 16-bit integer", which check_args prefixes with the argument `endpoint`.
  if (!has_type(value, wanted.type)) {
    const std::string text(expected_text(wanted.type));
    return path.empty() ? text : "member `" + path + "`: " + text;
  }
  for (const ArgSpec& member : wanted.members) {
    const std::string member_path = path.empty() ? member.name : path + "." + member.name;
    const auto found = value.find(member.name);
    if (found == value.end()) return "missing member `" + member_path + "`";
    // The first problem in declaration order ends the search, at whatever depth it lies.
    if (auto problem = value_problem(*found, member, member_path)) return problem;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_args(const PageCommand& command, const Json& args) {
  if (!args.is_object()) {
    return "invalid args for command `" + command.name + "`: expected an object of named arguments";
  }
  for (const ArgSpec& wanted : command.args) {
    const auto found = args.find(wanted.name);
    if (found == args.end()) {
      return "invalid args `" + wanted.name + "` for command `" + command.name +
             "`: missing required key `" + wanted.name + "`";
    }
    if (auto problem = value_problem(*found, wanted, "")) {
      return "invalid args `" + wanted.name + "` for command `" + command.name + "`: " + *problem;
    }
  }
  return std::nullopt;
}

Result<Json> adopt_link(Result<std::unique_ptr<control::Link>> link, control::LinkSlot& slot) {
  if (!link) return common::fail(std::move(link.error()));
  // The new link proves itself before it replaces the one in use; on failure it is discarded
  // here (an ssh child killed, a direct session closed) and the slot keeps what it had.
  auto snapshot = (*link)->request(Json{{"op", "snapshot"}}, nullptr);
  if (!snapshot) return snapshot;
  // Ownership passes to the slot only here, so a failed install leaves nothing to release in this
  // function. Its error then replaces the snapshot as the answer.
  if (auto installed = slot.install(std::move(*link)); !installed) {
    return common::fail(std::move(installed.error()));
  }
  return snapshot;
}

void register_link_commands(CommandTable& table, ClientLinkStarter start_client_link) {
  table.add({
      .name = "auto_connect",
      .runs_on = RunsOn::kBlockingWorker,
      .args = {},
      .body = [start = std::move(start_client_link)](const Json&, CommandContext& context)
          -> Result<Json> { return adopt_link(start(), *context.state.link); },
  });
  table.add({
      .name = "request",
      .runs_on = RunsOn::kBlockingWorker,
      .args = {{"value", ArgType::kAny}},
      .body = [](const Json& args, CommandContext& context) -> Result<Json> {
        auto answer = context.state.link->request(args.at("value"));
        // What the host said through the link, for the alerts that need its words.
        if (answer && context.alerts) context.alerts->carried(*answer);
        return answer;
      },
  });
  table.add({
      .name = "disconnect",
      .runs_on = RunsOn::kMainThread,
      .args = {},
      .body = [](const Json&, CommandContext& context) -> Result<Json> {
        if (auto cleared = context.state.link->clear(); !cleared) {
          return common::fail(std::move(cleared.error()));
        }
        return Json(nullptr);
      },
  });
  table.add({
      .name = "controller_state",
      .runs_on = RunsOn::kAsync,
      .args = {{"mode", ArgType::kString}},
      // The page reads game controllers itself through the browser's gamepad interface.
      .body = [](const Json&, CommandContext&) -> Result<Json> {
        return Json{{"backend", "web"}, {"connected", false}, {"buttons", Json::array()}};
      },
  });
}

}  // namespace shell
