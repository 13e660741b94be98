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

// A page pushed by the host may name any server: only a well-formed address of the host
// itself is reached ("Invalid SSH address" first, as for any address).
common::Status check_target(const std::string& own_host, const std::string& host,
                            std::uint16_t port) {
  if (auto valid = control::check_address(host, port); !valid) return valid;
  return control::check_reach(own_host, host);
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
        const Json& endpoint = args.at("endpoint");
        if (auto reach = check_target(own_host, endpoint.at("host").get_ref<const std::string&>(),
                                      endpoint.at("port").get<std::uint16_t>());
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
        const auto port = args.at("port").get<std::uint16_t>();
        if (auto reach = check_target(own_host, host, port); !reach) {
          return common::fail(std::move(reach.error()));
        }
        auto fingerprint = control::probe(host, port);
        if (!fingerprint) return common::fail(std::move(fingerprint.error()));
        return Json(std::move(*fingerprint));
      },
  });
}

}  // namespace shell
