/*
 * Turns the content document into a tree without pool references and answers lookups in it. load()
 * reads a file and passes its text to parse(), which checks the document's form, resolves the
 * references and keeps screens, maps and page texts; load() then compares the version. The free
 * functions at the end read single records and put a default in place of absent or wrongly typed
 * members, so that callers need no such checks of their own.
 */
#include "host/engine/content.hpp"

#include <charconv>
#include <fstream>
#include <iterator>

namespace host {

namespace {

// "@" followed by one or more decimal digits: a reference into the pool.
bool pool_index(const std::string& text, std::size_t& index) {
  // "@12" gives index 12, while "@" alone and "@x1" are ordinary text.
  if (text.size() < 2 || text[0] != '@') return false;
  const char* first = text.data() + 1;
  const char* last = text.data() + text.size();
  for (const char* p = first; p != last; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  const auto [end, error] = std::from_chars(first, last, index);
  // Digits too long for the type still make a reference: the largest index lies beyond the pool,
  // so resolve() treats it as missing rather than as text.
  if (error != std::errc{} || end != last) index = static_cast<std::size_t>(-1);
  return true;
}

// Depth first; an entry of the pool never holds a reference itself. A reference beyond the
// pool stands for nothing: the member it stood in is left out, while an element of a list
// becomes null so that the elements after it keep their indices (rows are addressed by index).
Json resolve(const Json& node, const Json& pool, bool& missing) {
  missing = false;
  if (node.is_string()) {
    std::size_t index = 0;
    if (!pool_index(node.get_ref<const std::string&>(), index)) return node;
    if (index >= pool.size()) {
      missing = true;
      return nullptr;
    }
    return pool[index];
  }
  if (node.is_array()) {
    Json out = Json::array();
    for (const Json& element : node) {
      bool gone = false;
      out.push_back(resolve(element, pool, gone));
    }
    return out;
  }
  if (node.is_object()) {
    Json out = Json::object();
    for (const auto& [key, value] : node.items()) {
      bool gone = false;
      Json resolved = resolve(value, pool, gone);
      if (!gone) out[key] = std::move(resolved);
    }
    return out;
  }
  return node;
}

}  // namespace

common::Result<Content> Content::parse(std::string_view text) {
  const auto parsed = common::parse_bounded_or_why(text);
  if (!parsed && parsed.error().too_deep) {
    return common::fail("The content file is not a JSON object (" + parsed.error().text + ")");
  }
  if (!parsed || !parsed->is_object()) return common::fail("The content file is not a JSON object");
  const Json& document = *parsed;
  const auto version = document.find("version");
  const auto pool = document.find("pool");
  const auto tree = document.find("tree");
  if (version == document.end() || !version->is_string() || pool == document.end() ||
      !pool->is_array() || tree == document.end() || !tree->is_object()) {
    return common::fail("The content file lacks its version, pool or tree");
  }
  bool gone = false;
  Json resolved = resolve(*tree, *pool, gone);
  Content content;
  content.version_ = version->get<std::string>();
  // A group that is absent or no object keeps its empty default. For the maps that is accepted;
  // without screens the parse fails below.
  if (resolved.contains("screens") && resolved["screens"].is_object()) {
    content.screens_ = std::move(resolved["screens"]);
  }
  if (resolved.contains("maps") && resolved["maps"].is_object()) {
    content.maps_ = std::move(resolved["maps"]);
  }
  // The page texts lie beside the tree but share its pool. They are optional, and a value that
  // does not resolve to an object leaves the empty default.
  if (const auto texts = document.find("pageTexts"); texts != document.end()) {
    Json page_texts = resolve(*texts, *pool, gone);
    if (page_texts.is_object()) content.page_texts_ = std::move(page_texts);
  }
  if (content.screens_.empty()) return common::fail("The content file has no screens");
  return content;
}

common::Result<Content> Content::load(const std::filesystem::path& path,
                                      std::string_view expected_version) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return common::fail("The content file " + path.string() + " is missing");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto content = parse(text);
  if (!content) return common::fail(content.error() + " (" + path.string() + ")");
  // Compared only after a full parse, so a malformed file is reported as such before its version
  // matters.
  if (!expected_version.empty() && content->version() != expected_version) {
    return common::fail("The content file " + path.string() + " has version " + content->version() +
                        ", this gui-session was built for " + std::string(expected_version));
  }
  return content;
}

// The pointer leads into this object's own tree, so it must not outlive the Content.
const Json* Content::screen(std::string_view name) const {
  const auto it = screens_.find(std::string(name));
  return it != screens_.end() && it->is_object() ? &*it : nullptr;
}

// Maps are keyed by decimal text: id 7 looks up "7".
const Json* Content::map(long long id) const {
  const auto it = maps_.find(std::to_string(id));
  return it != maps_.end() && it->is_object() ? &*it : nullptr;
}

// "catalog/rules" looks up "rules"; "common" lacks the prefix and gives nullptr.
const Json* screen_for_page(const Content& content, std::string_view page) {
  constexpr std::string_view kPrefix = "catalog/";
  if (!page.starts_with(kPrefix)) return nullptr;
  return content.screen(page.substr(kPrefix.size()));
}

const Json& screen_rows(const Json& screen) {
  // Static, because the function returns a reference that must outlive the call.
  static const Json kNone = Json::array();
  const auto it = screen.find("rows");
  return it != screen.end() && it->is_array() ? *it : kNone;
}

int screen_visible(const Json& screen) {
  const long long visible = int_of(screen, "visible", 7);
  // Zero, negative values and 1000 or more fall back to 7, which also keeps the cast to int in
  // range.
  return visible > 0 && visible < 1000 ? static_cast<int>(visible) : 7;
}

std::string text_of(const Json& record, const char* key, std::string fallback) {
  if (!record.is_object()) return fallback;
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The result refers into `record` or to a shared null, so the record must stay alive while the
// result is used.
const Json& member_of(const Json& record, const char* key) {
  static const Json kNone;
  if (!record.is_object()) return kNone;
  const auto it = record.find(key);
  return it != record.end() ? *it : kNone;
}

long long int_of(const Json& record, const char* key, long long fallback) {
  if (!record.is_object()) return fallback;
  const auto it = record.find(key);
  return it != record.end() && it->is_number_integer() ? it->get<long long>() : fallback;
}

}  // namespace host
