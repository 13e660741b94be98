// The JSON files the tool keeps beside the session state (consoles.json, history.json): read
// whole, checked for the shape their reader wants, and set aside for the operator when they do
// not read, so that a hand edit or an accident never stops the tool.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace host {

using common::Json;

// The whole of a regular file; false with errno set when it cannot be read.
bool read_whole_file(const std::filesystem::path& path, std::string& text);

// The file's JSON value, or null when there is no file; an error text naming the file when it
// cannot be read or is not JSON of the shape `fits` wants. Changes nothing.
common::Result<Json> read_side_file(const std::filesystem::path& path,
                                    const std::function<bool(const Json&)>& fits);

// For writers: the same, but a file that does not read is set aside as <path>.unreadable
// (with a line on standard error) and null comes back, so that a new one begins.
Json read_side_file_or_set_aside(const std::filesystem::path& path,
                                 const std::function<bool(const Json&)>& fits);

}  // namespace host
