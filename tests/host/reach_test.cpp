// Every screen of the real content, every explicit page and the editor must be reachable with
// the keys a console sends. The engine is explored breadth first from a fresh session: each
// state met is stepped with every key action. States are told apart only by the top page, its
// selection and scroll, an open editor or tips panel and whether a rotation entry is being
// edited; the first state met stands for all that look alike. That keeps the search small, and
// every page it reports was truly reached by some sequence of keys.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/engine/content.hpp"
#include "host/engine/engine.hpp"
#include "tests/host/content_harness.hpp"

namespace {

using host::Json;

const host::Content& real_content() { return host_test::content_from(HOST_REAL_CONTENT); }

// The key actions of the page's input mapping (no pointer, no typing).
const std::vector<std::string> kKeys = {"up",   "down",    "left",         "right",   "confirm",
                                        "back", "details", "previous-tab", "next-tab"};

std::string where(const host::State& state) {
  const host::Frame& top = state.frames.back();
  std::string key =
      top.page + "#" + std::to_string(top.selected) + "," + std::to_string(top.scroll);
  if (state.editor) key += " editor" + std::to_string(state.editor->field);
  if (!state.details.is_null()) key += " tips";
  if (state.pending) key += " pending";
  return key;
}

struct Reached {
  std::set<std::string> pages;    // "room", "catalog/rules", …
  std::set<std::string> layouts;  // of the catalog screens reached
  std::set<int> editor_fields;
  bool tips = false;
  bool applied = false;
  std::size_t states = 0;
};

Reached explore(const host::Content& content, std::size_t bound) {
  long long now = 1'000'000;
  long long sequence = 0;
  std::deque<host::State> queue{host::initial_state(content, "reach", now)};
  std::set<std::string> seen{where(queue.front())};
  Reached reached;
  while (!queue.empty() && seen.size() < bound) {
    const host::State state = std::move(queue.front());
    queue.pop_front();
    ++reached.states;
    const std::string& page = state.frames.back().page;
    reached.pages.insert(page);
    if (const Json* screen = host::screen_for_page(content, page)) {
      reached.layouts.insert(host::text_of(*screen, "layout"));
    }
    if (state.editor) reached.editor_fields.insert(state.editor->field);
    reached.tips = reached.tips || !state.details.is_null();
    const Json context = host::present(state, content, {}, {}, now)["menu"]["context"];
    for (const std::string& key : kKeys) {
      const Json event = {
          {"action", key}, {"instance", "keys"}, {"sequence", ++sequence}, {"context", context}};
      auto [next, asked] = host::step(state, *host::parse_event(event), content, {}, ++now);
      if (asked.apply) {
        // What the shell does after writing the settings file.
        next.applied_revision = next.settings_revision;
        reached.applied = true;
      }
      if (seen.insert(where(next)).second) queue.push_back(std::move(next));
    }
  }
  return reached;
}

TEST(Reach, EveryScreenOfTheContentWithKeysAlone) {
  const host::Content& content = real_content();
  const Reached reached = explore(content, 20'000);

  for (const char* page : {"room", "rotation", "settings", "tdm", "common"}) {
    EXPECT_TRUE(reached.pages.contains(page)) << page;
  }
  EXPECT_EQ(reached.editor_fields, (std::set<int>{0, 1, 3})) << "name, password and comment";
  EXPECT_TRUE(reached.tips) << "the tips on the name row";
  EXPECT_TRUE(reached.applied) << "Apply";

  std::ifstream file(HOST_REAL_CONTENT);
  const Json layouts = Json::parse(file, nullptr, false)["forms"]["layouts"];
  ASSERT_TRUE(layouts.is_array());
  EXPECT_EQ(reached.layouts, layouts.get<std::set<std::string>>()) << "each layout of the content";

  // Every screen that a row or tab of the content names must open. (The content also holds
  // option screens of maps without options, which no row names.)
  std::set<std::string> named;
  for (const auto& [name, screen] : content.screens().items()) {
    for (const Json& row : host::screen_rows(screen)) {
      for (const char* key : {"link", "details"}) {
        if (row.contains(key) && row[key].is_string()) named.insert(row[key].get<std::string>());
      }
    }
    for (const Json& tab : screen.value("tabs", Json::array()))
      named.insert(tab.get<std::string>());
  }
  ASSERT_GT(named.size(), 100u);
  std::vector<std::string> missing;
  for (const std::string& name : named) {
    if (!reached.pages.contains("catalog/" + name)) missing.push_back(name);
  }
  EXPECT_TRUE(missing.empty()) << missing.size()
                               << " screens never opened: " << testing::PrintToString(missing)
                               << " (" << reached.states << " states explored)";
}

}  // namespace
