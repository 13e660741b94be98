// Content type of a page file by the text after its last dot (case-sensitive). Shared by the
// page scheme's synced-file override and the UI bundle's path rules.
#pragma once

#include <optional>
#include <string_view>

namespace common {

std::optional<std::string_view> content_type_for(std::string_view path);

}  // namespace common
