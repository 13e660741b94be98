// gui-session's settings: command-line options over an optional JSON configuration file.
//
// Started through sudo, the tool serves a login user who may pass it anything sudo lets
// through. It then takes no option that changes what it runs, reads or writes, finds its home
// in the password database rather than in the environment, and reads its configuration file
// only when root or its own user owns it and no one else may write it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "host/effects/configuration.hpp"
#include "host/system/invocation.hpp"

namespace host {

// Usage text for --help.
std::string usage();

// Reads argv. `--config FILE` names the configuration file; without it `default_config` is
// read when it exists. Options given on the command line win over the file's. Every error
// names the option or the file and what is wrong with it.
common::Result<Options> parse_options(const std::vector<std::string>& args,
                                      const std::filesystem::path& default_config,
                                      const Invocation& invocation);

}  // namespace host
