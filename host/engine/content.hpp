// The lobby content that the page also embeds: screens, rows and maps, stored as a tree whose
// repeated values are references ("@N") into a string pool. The session engine reads it to
// decide what each screen's rows are and what confirming, stepping or inspecting them does.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace host {

using common::Json;

class Content {
 public:
  // Resolves the pooled document {"version", "pool", "tree": {"maps", "screens", …}, …}.
  static common::Result<Content> parse(std::string_view text);
  // Reads and resolves the file; refuses a document of another content version than
  // `expected_version` (unless that is empty).
  static common::Result<Content> load(const std::filesystem::path& path,
                                      std::string_view expected_version);

  const std::string& version() const { return version_; }
  // The screen record named `name` ("rules", "maps-1", …), or nullptr.
  const Json* screen(std::string_view name) const;
  // Every screen record by name.
  const Json& screens() const { return screens_; }
  // The map record of that id, or nullptr.
  const Json* map(long long id) const;
  // The page's built-in texts (`pageTexts`); an empty object when the document has none.
  const Json& page_texts() const { return page_texts_; }

 private:
  std::string version_;
  Json screens_ = Json::object();
  Json maps_ = Json::object();
  Json page_texts_ = Json::object();
};

// The screen record shown by a page name: "catalog/<screen>" names a screen, anything else
// none.
const Json* screen_for_page(const Content& content, std::string_view page);

// Rows of a screen record (empty when it has none) and how many show at once.
const Json& screen_rows(const Json& screen);
int screen_visible(const Json& screen);

// A member of a record, or null when the record is none (a row left empty) or lacks it.
const Json& member_of(const Json& record, const char* key);
// A text or integer member, or the fallback when it is absent or of another type.
std::string text_of(const Json& record, const char* key, std::string fallback = {});
long long int_of(const Json& record, const char* key, long long fallback = 0);

}  // namespace host
