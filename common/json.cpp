#include "common/json.hpp"

namespace common {

namespace {
// Serialises straight into the caller's string, without a temporary copy of the text.
class StringAppender final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit StringAppender(std::string& out) : out_(out) {}
  void write_character(char c) override { out_.push_back(c); }
  void write_characters(const char* s, std::size_t length) override { out_.append(s, length); }

 private:
  std::string& out_;
};
}  // namespace

void append_compact_json(std::string& out, const Json& value) {
  nlohmann::detail::serializer<Json> writer(std::make_shared<StringAppender>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
}

std::string compact_json(const Json& value) {
  std::string out;
  append_compact_json(out, value);
  return out;
}

}  // namespace common
