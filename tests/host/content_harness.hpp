// Content files for the host's tests, each loaded once.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include "host/engine/content.hpp"

namespace host_test {

// The content file at `path`, of any version; a test that cannot load it stops there.
inline const host::Content& content_from(const std::string& path) {
  static std::map<std::string, host::Content> loaded;
  if (const auto it = loaded.find(path); it != loaded.end()) return it->second;
  auto content = host::Content::load(path, "");
  if (!content) throw std::runtime_error(content.error());
  return loaded.emplace(path, std::move(*content)).first->second;
}

}  // namespace host_test
