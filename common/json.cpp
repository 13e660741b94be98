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

 private:
  bool enter() { return ++depth_ <= kMaxJsonDepth; }
  std::size_t depth_ = 0;
};
}  // namespace

Json parse_bounded(std::string_view text) {
  Json result;
  BoundedBuilder builder(result);
  if (!Json::sax_parse(text, &builder) || builder.is_errored()) {
    return Json(Json::value_t::discarded);
  }
  return result;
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
