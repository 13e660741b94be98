/*
 * Turns a request value into one newline-ended line of JSON, and the bytes that come back into a
 * line and then a value or an error. Bytes received past a newline stay in the reader's buffer, so
 * one LineReader has to serve all the responses of a connection.
 */
#include "link/framing.hpp"

#include <algorithm>
#include <cstring>

#include "common/secure_wipe.hpp"

namespace control {

Result<std::string> encode_request(const Json& value) {
  std::string line;
  line.reserve(kRequestInitialCapacityBytes);
  common::append_compact_json(line, value);
  // The limit counts the JSON without its newline. A refused request is wiped before its memory is
  // released.
  if (line.size() > kMaxRequestJsonBytes) {
    common::secure_wipe(line);
    return common::fail(std::string(kRequestTooLong));
  }
  line.push_back('\n');
  return line;
}

LineReader::LineReader(ReadSome read) : read_(std::move(read)), buffer_(kReaderBufferBytes) {}

Result<std::string> LineReader::read_line(const Progress& progress) {
  std::string line;
  std::uint64_t last_reported = 0;
  for (;;) {
    // Refilled only once every buffered byte is consumed, because the read overwrites the buffer
    // from its start.
    if (position_ == fill_) {
      auto count = read_(buffer_.data(), buffer_.size());
      if (!count) return common::fail(std::move(count.error()));
      if (*count == 0) return common::fail(std::string(kClosedBeforeResponse));
      position_ = 0;
      fill_ = *count;
    }
    const char* begin = buffer_.data() + position_;
    const char* end = buffer_.data() + fill_;
    const char* newline = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
    const char* take_end = newline != nullptr ? newline + 1 : end;
    line.append(begin, take_end);
    position_ += static_cast<std::size_t>(take_end - begin);

    if (line.size() - last_reported >= kProgressStepBytes) {
      last_reported = line.size();
      if (progress && *progress) (*progress)(last_reported);
    }
    if (newline != nullptr) return line;
  }
}

Result<Json> interpret_response(std::string_view line) {
  Json response = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (response.is_discarded()) return common::fail(std::string(kInvalidResponse));
  if (response.is_object()) {
    const auto ok = response.find("ok");
    // Only a boolean true counts as success, and a missing "value" then reads as null. Otherwise a
    // string in "error" becomes the failure's text, and anything else gives the generic one.
    if (ok != response.end() && ok->is_boolean() && ok->get<bool>()) {
      const auto value = response.find("value");
      return value == response.end() ? Json(nullptr) : std::move(*value);
    }
    const auto error = response.find("error");
    if (error != response.end() && error->is_string()) {
      return common::fail(error->get<std::string>());
    }
  }
  return common::fail(std::string(kRequestFailed));
}

Result<Json> read_response(LineReader& reader, const Progress& progress) {
  auto line = reader.read_line(progress);
  if (!line) return common::fail(std::move(line.error()));
  return interpret_response(*line);
}

}  // namespace control
