// Errors are values: a Result holds either the value or the plain English text that the
// page shows to the user unchanged.
#pragma once

#include <concepts>
#include <expected>
#include <string>
#include <utility>

namespace common {

template <class T>
using Result = std::expected<T, std::string>;

// A Result that carries no value: success, or an error text.
using Status = std::expected<void, std::string>;

// The error of a Result from any text: a string is moved in, a string view or literal copied.
template <class Text>
  requires std::constructible_from<std::string, Text&&>
std::unexpected<std::string> fail(Text&& text) {
  return std::unexpected<std::string>(std::string(std::forward<Text>(text)));
}

}  // namespace common
