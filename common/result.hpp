// Errors are values: a Result holds either the value or the plain English text that the
// page shows to the user unchanged.
#pragma once

#include <expected>
#include <string>

namespace common {

template <class T>
using Result = std::expected<T, std::string>;

// A Result that carries no value: success, or an error text.
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace common
