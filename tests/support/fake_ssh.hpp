// A fake `ssh` for link tests: a directory holding an `ssh` script that runs fake_tool with
// the given steps (see fake_tool.cpp), records the arguments it was started with and every
// request line it read. Use program() as the link's program, or bin_dir() on PATH.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/local_sshd/process.hpp"

namespace test_support {

class FakeSsh {
 public:
  explicit FakeSsh(const std::vector<std::string>& steps);

  const std::filesystem::path& bin_dir() const { return bin_dir_; }
  std::filesystem::path program() const { return bin_dir_ / "ssh"; }

  // Every request line the tool has read so far, LF included.
  std::string requests() const;
  // The arguments the fake ssh was started with.
  std::vector<std::string> arguments() const;

 private:
  TempDir dir_{"console-fake-ssh"};
  std::filesystem::path bin_dir_;
};

// The fake_tool program itself, for tests that start it without the ssh script.
std::filesystem::path fake_tool_path();

}  // namespace test_support
