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
// nlohmann's own value builder, refusing a value once it opens one level too many. The parser
// itself keeps its nesting on the heap, so only what walks the value afterwards needs the
// bound.
class BoundedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;
  explicit BoundedBuilder(Json& result) : Base(result, /*allow_exceptions=*/false) {}

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& last_token, const Exception& error) {
    error_ = error.what();
    return Base::parse_error(position, last_token, error);
  }
  bool start_object(std::size_t members) { return enter() && Base::start_object(members); }
  bool start_array(std::size_t values) { return enter() && Base::start_array(values); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  // Why the parse stopped, once it has: only a parse error leaves a text.
  JsonRefusal refusal() const {
    if (!error_.empty()) return {.too_deep = false, .text = error_};
    return {
        .too_deep = true,
        .text = "arrays and objects nested more than " + std::to_string(kMaxJsonDepth) + " deep"};
  }

 private:
  bool enter() { return ++depth_ <= kMaxJsonDepth; }
  std::size_t depth_ = 0;
  std::string error_;
};
}  // namespace

std::expected<Json, JsonRefusal> parse_bounded_or_why(std::string_view text, bool comments) {
  Json result;
  BoundedBuilder builder(result);
  if (!Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, /*strict=*/true,
                       comments) ||
      builder.is_errored()) {
    return std::unexpected(builder.refusal());
  }
  return result;
}

Json parse_bounded(std::string_view text) {
  return parse_bounded_or_why(text).value_or(Json(Json::value_t::discarded));
}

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
