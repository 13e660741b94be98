/*
 * Scans kPageContentTypes for the text after the path's last dot; a path without one, such as
 * "html", is itself the key.
 */
#include "common/content_type.hpp"

#include "common/page_serving.hpp"

namespace common {

std::optional<std::string_view> content_type_for(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [ext, type] : kPageContentTypes) {
    if (ext == extension) return type;
  }
  return std::nullopt;
}

}  // namespace common
