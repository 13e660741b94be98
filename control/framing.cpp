#include "control/framing.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/secure_wipe.hpp"

namespace control {

namespace {

// Makes room for `needed` bytes. A buffer the text outgrows is wiped before it is freed, so
// the only copy of a request is the line itself, which the link wipes after writing it.
void reserve_wiping(std::string& text, std::size_t needed) {
  if (needed <= text.capacity()) return;
  std::string grown;
  grown.reserve(std::max(needed, 2 * text.capacity()));
  grown.append(text);
  common::secure_wipe(text);
  text.swap(grown);
}

class WipingAppender final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit WipingAppender(std::string& out) : out_(out) {}
  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char* s, std::size_t length) override {
    reserve_wiping(out_, out_.size() + length);
    out_.append(s, length);
  }

 private:
  std::string& out_;
};

using Serializer = nlohmann::detail::serializer<Json>;

}  // namespace

Result<std::string> encode_request(const Json& value) {
  std::string line;
  line.reserve(kRequestInitialCapacityBytes);
  {
    // The serializer stages escaped strings in buffers of its own; they are zeroed with it.
    alignas(Serializer) unsigned char storage[sizeof(Serializer)];
    auto* writer = new (storage)
        Serializer(std::make_shared<WipingAppender>(line), ' ', Json::error_handler_t::replace);
    writer->dump(value, false, false, 0);
    writer->~Serializer();
    common::secure_zero(storage, sizeof storage);
  }
  if (line.size() > kMaxRequestJsonBytes) {
    common::secure_wipe(line);
    return common::fail(kRequestTooLong);
  }
  reserve_wiping(line, line.size() + 1);
  line.push_back('\n');
  return line;
}

std::size_t reply_limit_for(const Json& request) {
  if (!request.is_object()) return kMaxReplyBytes;
  const auto op = request.find("op");
  return op != request.end() && *op == "ui" ? kMaxUiReplyBytes : kMaxReplyBytes;
}

LineReader::LineReader(ReadSome read) : read_(std::move(read)), buffer_(kReaderBufferBytes) {}

Result<std::string> LineReader::read_line(const Progress& progress, std::size_t limit) {
  std::string line;
  std::uint64_t last_reported = 0;
  for (;;) {
    if (position_ == fill_) {
      auto count = read_(buffer_.data(), buffer_.size());
      if (!count) return common::fail(std::move(count.error()));
      if (*count == 0) return common::fail(kClosedBeforeResponse);
      position_ = 0;
      fill_ = *count;
    }
    const char* begin = buffer_.data() + position_;
    const char* end = buffer_.data() + fill_;
    const char* newline = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
    const char* take_end = newline != nullptr ? newline + 1 : end;
    if (static_cast<std::size_t>(take_end - begin) > limit - line.size()) {
      return common::fail(kResponseTooLong);
    }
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
  // A line nested deeper than the bound is invalid too: nothing that walks a value later may
  // run out of stack on one from a host.
  Json response = common::parse_bounded(line);
  if (response.is_discarded()) return common::fail(kInvalidResponse);
  if (response.is_object()) {
    const auto ok = response.find("ok");
    if (ok != response.end() && ok->is_boolean() && ok->get<bool>()) {
      const auto value = response.find("value");
      return value == response.end() ? Json(nullptr) : std::move(*value);
    }
    const auto error = response.find("error");
    if (error != response.end() && error->is_string()) {
      return common::fail(error->get<std::string>());
    }
  }
  return common::fail(kRequestFailed);
}

Result<Json> read_response(LineReader& reader, const Progress& progress, std::size_t limit) {
  auto line = reader.read_line(progress, limit);
  if (!line) return common::fail(std::move(line.error()));
  return interpret_response(*line);
}

}  // namespace control
