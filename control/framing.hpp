// Line framing of the control protocol: a request is one line of compact JSON plus LF, and so
// is a response. Both link forms share the encoder, the buffered line reader and the
// interpretation of a response line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "control/link.hpp"

namespace control {

inline constexpr std::size_t kMaxRequestJsonBytes = 8'190;
inline constexpr std::size_t kRequestInitialCapacityBytes = 128;
inline constexpr std::size_t kReaderBufferBytes = 8'192;
inline constexpr std::uint64_t kProgressStepBytes = 65'536;
// The longest response line, LF included, that a link reads: a "ui" reply carries a whole UI
// bundle, every other reply is a session value or a small record. A longer line ends its
// request before more than this is held, and the link is closed (its rest is never read).
inline constexpr std::size_t kMaxReplyBytes = 1 << 20;
inline constexpr std::size_t kMaxUiReplyBytes = 64 << 20;

inline constexpr std::string_view kRequestTooLong = "Control request exceeds limit";
inline constexpr std::string_view kClosedBeforeResponse =
    "Control bridge closed before completing its response";
inline constexpr std::string_view kInvalidResponse = "Invalid control response";
inline constexpr std::string_view kRequestFailed = "Control request failed";
inline constexpr std::string_view kResponseTooLong = "Control response exceeds limit";

// The request line: compact JSON with sorted members, then LF. The caller wipes the returned
// buffer (secure_wipe) once it has been written.
Result<std::string> encode_request(const Json& value);

// The longest response line a link reads for this request: kMaxUiReplyBytes for the UI bundle
// request ({"op":"ui",…}), kMaxReplyBytes for any other.
std::size_t reply_limit_for(const Json& request);

// Reads up to `capacity` bytes into `buffer`: the count read, 0 at end of stream, or the
// error's text.
using ReadSome = std::function<Result<std::size_t>(char* buffer, std::size_t capacity)>;

// A buffered reader over one byte stream. Its 8,192-byte buffer belongs to the link and is
// reused by every response; bytes after a response's LF stay for the next one.
class LineReader {
 public:
  explicit LineReader(ReadSome read);

  // Reads one response line, LF included, calling progress at most once per 65,536 bytes. A
  // line longer than `limit` bytes fails with kResponseTooLong once `limit` bytes are held;
  // the stream is then in the middle of that line, so its link must not read from it again.
  Result<std::string> read_line(const Progress& progress, std::size_t limit = kMaxReplyBytes);

  std::size_t buffered() const { return fill_ - position_; }

 private:
  ReadSome read_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t fill_ = 0;
};

// The value of a response line: `value` (null when absent) when `ok` is true, else the
// `error` text or "Control request failed".
Result<Json> interpret_response(std::string_view line);

// read_line, then interpret_response.
Result<Json> read_response(LineReader& reader, const Progress& progress,
                           std::size_t limit = kMaxReplyBytes);

}  // namespace control
