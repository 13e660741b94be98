// UI releases offered to consoles: bundle files (make-ui-bundle pack output, *.json) dropped
// into a directory. Each file is checked once, as a console would check it, and the newest
// valid one is offered.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace host {

class Releases {
 public:
  explicit Releases(std::filesystem::path dir) : dir_(std::move(dir)) {}
  // null when the directory is unset, holds no valid bundle, or its newest bundle is the
  // console's `known_version`; else that bundle.
  common::Result<common::Json> offer(const std::string& known_version);
  // The version of the bundle offer() gives a console that knows none: empty when none.
  std::string offered_version();

 private:
  // The path of the newest valid bundle (empty when none), checking new or changed files.
  std::string newest();

  struct Checked {
    struct stat info {};
    std::string version;  // empty: not a valid bundle
  };
  std::filesystem::path dir_;
  std::map<std::string, Checked> checked_;
};

}  // namespace host
