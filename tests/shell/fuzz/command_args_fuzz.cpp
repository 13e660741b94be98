// libFuzzer target: any message a page may post, read and checked against the product's
// command table exactly as the dispatcher does before a body runs; no body runs. Besides
// crashes and memory faults it checks that an accepted message names a command of the table
// with every argument that command requires, and that its arguments can be written out and
// wiped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json.hpp"
#include "shell/commands.hpp"
#include "shell/dispatch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const shell::CommandTable table = shell::make_command_table();
  auto invocation = shell::read_invocation(table, {reinterpret_cast<const char*>(data), size});
  if (!invocation) return 0;
  if (table.find(invocation->command->name) != invocation->command) std::abort();
  for (const shell::ArgSpec& wanted : invocation->command->args) {
    if (!invocation->args.contains(wanted.name)) std::abort();
  }
  (void)common::compact_json(invocation->args);
  shell::wipe_strings(invocation->args);
  return 0;
}
