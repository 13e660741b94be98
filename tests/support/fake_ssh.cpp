#include "tests/support/fake_ssh.hpp"

#include <sys/stat.h>

#include "tools/local_sshd/ssh_server.hpp"

namespace test_support {

namespace fs = std::filesystem;

fs::path fake_tool_path() { return TEST_SUPPORT_FAKE_TOOL; }

FakeSsh::FakeSsh(const std::vector<std::string>& steps) : bin_dir_(dir_.path() / "bin") {
  fs::create_directories(bin_dir_);
  write_file(dir_.path() / "requests", "", 0644);
  std::string command = "exec " + shell_quote(fake_tool_path().string()) + " --requests " +
                        shell_quote((dir_.path() / "requests").string()) + " --arguments " +
                        shell_quote((dir_.path() / "arguments").string());
  // Quoting each step lets a reply with braces, quotes or backslashes pass through the shell
  // unchanged.
  for (const auto& step : steps) command += " " + shell_quote(step);
  write_script(bin_dir_, "ssh", command + " -- \"$@\"");
}

std::string FakeSsh::requests() const { return read_file(dir_.path() / "requests"); }

std::vector<std::string> FakeSsh::arguments() const {
  std::vector<std::string> arguments;
  const std::string text = read_file(dir_.path() / "arguments");
  std::size_t start = 0;
  // Each argument ends in a NUL, so "-T", NUL, "two words", NUL gives two entries, and an empty
  // argument still gives one.
  for (std::size_t end = text.find('\0'); end != std::string::npos;
       start = end + 1, end = text.find('\0', start)) {
    arguments.push_back(text.substr(start, end - start));
  }
  return arguments;
}

}  // namespace test_support
