/*
 * Separates an operator's command from the options that parse_options reads. One pass sorts the
 * arguments into flags of the command, options with their values, and plain words; the words are
 * then checked as a command name and, for show and restore, an entry number. For "--state-dir /s
 * show 3 --json" the options are "--state-dir" and "/s", and the command is show with number 3 and
 * json set. Without words the command stays empty.
 */
#include "host/operator/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "host/operator/printable.hpp"

namespace host {

namespace {

// A positive entry number, all digits.
std::optional<long long> entry_number(const std::string& text) {
  // from_chars takes no leading space or plus sign and reports overflow as an error. Comparing end
  // with the text's end refuses "12x", and the last test refuses 0 and negative numbers.
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number < 1)
    return std::nullopt;
  return number;
}

}  // namespace

common::Result<CommandLine> split_command_line(const std::vector<std::string>& args) {
  static const char* const kCommands[] = {"history", "show", "restore", "status"};
  CommandLine line;
  std::vector<std::string> words;
  bool json = false, apply = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "--apply") {
      apply = true;
    } else if (arg.starts_with("-")) {
      // The value moves along with its option so that it is not mistaken for a command: in "--user
      // status" the word is a name. An option at the very end is passed on alone, and
      // parse_options then reports the missing value.
      line.options.push_back(arg);
      // Every option but --help takes a value.
      if (arg != "--help" && arg != "-h" && i + 1 < args.size()) line.options.push_back(args[++i]);
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) {
    if (json || apply)
      return common::fail(std::string(json ? "--json" : "--apply") +
                          " needs a command (see --help)");
    return line;
  }
  Command command{.name = words.front(), .json = json, .apply = apply};
  if (std::find(std::begin(kCommands), std::end(kCommands), command.name) == std::end(kCommands)) {
    return common::fail("Unknown command " + printable(command.name, 32) + " (see --help)");
  }
  const bool numbered = command.name == "show" || command.name == "restore";
  if (numbered) {
    if (words.size() < 2)
      return common::fail(command.name + " needs an entry number (see gui-session history)");
    const auto number = entry_number(words[1]);
    if (!number)
      return common::fail("Not an entry number: " + printable(words[1], 32) +
                          " (see gui-session history)");
    command.number = *number;
  }
  // A numbered command uses two words and the others one, so "show 3 4" is refused at "4" and
  // "status 3" at "3".
  if (words.size() > (numbered ? 2u : 1u)) {
    return common::fail("Unexpected argument " + printable(words[numbered ? 2 : 1], 32) +
                        " (see --help)");
  }
  if (apply && command.name != "restore")
    return common::fail("--apply belongs to restore (see --help)");
  line.command = command;
  return line;
}

}  // namespace host
