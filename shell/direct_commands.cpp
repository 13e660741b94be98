// connect and probe: the direct SSH session of the link library, behind the page's commands.
#include "control/direct.hpp"
#include "shell/commands.hpp"
#include "shell/dispatch.hpp"

namespace shell {

using common::Json;
using common::Result;

namespace {

// The arguments have passed check_args, so every member is there with its type. The password
// is copied into the record, which wipes it when released.
control::Endpoint endpoint_from(const Json& endpoint) {
  const auto text = [&](const char* member) { return endpoint.at(member).get<std::string>(); };
  return {text("host"),     endpoint.at("port").get<std::uint16_t>(),
          text("username"), text("fingerprint"),
          text("password"), text("key_path")};
}

}  // namespace

void register_direct_commands(CommandTable& table, std::string own_host) {
  table.add({
      .name = "connect",
      .runs_on = RunsOn::kBlockingWorker,
      .args = {{"endpoint",
                ArgType::kObject,
                {{"host", ArgType::kString},
                 {"port", ArgType::kUnsigned16},
                 {"username", ArgType::kString},
                 {"fingerprint", ArgType::kString},
                 {"password", ArgType::kString},
                 {"key_path", ArgType::kString}}}},
      .body = [own_host](Json& args, CommandContext& context) -> Result<Json> {
        // A page pushed by the host may ask for any server: only the host itself is reached.
        if (auto reach = control::check_reach(
                own_host, args.at("endpoint").at("host").get_ref<const std::string&>());
            !reach) {
          wipe_strings(args);
          return common::fail(std::move(reach.error()));
        }
        // The password lives no longer than connection set-up: the endpoint record, a
        // parameter of connect, is released at the end of this statement, and the arguments'
        // copy is wiped before the snapshot exchange.
        auto link = control::connect(endpoint_from(args.at("endpoint")));
        wipe_strings(args);
        return adopt_link(std::move(link), *context.state.link);
      },
  });
  table.add({
      .name = "probe",
      .runs_on = RunsOn::kBlockingWorker,
      .args = {{"host", ArgType::kString}, {"port", ArgType::kUnsigned16}},
      .body = [own_host = std::move(own_host)](const Json& args, CommandContext&) -> Result<Json> {
        const auto host = args.at("host").get<std::string>();
        if (auto reach = control::check_reach(own_host, host); !reach) {
          return common::fail(std::move(reach.error()));
        }
        auto fingerprint = control::probe(host, args.at("port").get<std::uint16_t>());
        if (!fingerprint) return common::fail(std::move(fingerprint.error()));
        return Json(std::move(*fingerprint));
      },
  });
}

}  // namespace shell
