// A menu session driven the way the page drives it: actions wrapped in events with the
// console's instance, the next sequence and the context of the state it saw last.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engine/content.hpp"
#include "host/engine/engine.hpp"
#include "tests/host/content_harness.hpp"

namespace host_test {

using host::Json;

// A table case's words as a test name.
inline std::string test_name(const char* words) {
  std::string name;
  for (const char c : std::string(words))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

inline const host::Content& fixture_content() { return content_from(HOST_FIXTURE_CONTENT); }

struct Console {
  std::string instance = "console-a";
  long long sequence = 0;
  Json context;  // of the last state this console saw
};

class Session {
 public:
  Session() : state_(host::initial_state(fixture_content(), "state-1", now_)) { see(a_); }

  // Sends an action (with extra fields) from a console and lets it see the answer.
  Json send(Console& console, const std::string& action, Json fields = Json::object()) {
    fields["action"] = action;
    fields["instance"] = console.instance;
    fields["sequence"] = ++console.sequence;
    fields["context"] = console.context;
    return deliver(console, fields);
  }
  Json send(const std::string& action, Json fields = Json::object()) {
    return send(a_, action, std::move(fields));
  }
  // Several actions in a row, each after the previous answer.
  Json keys(const std::vector<std::string>& actions) {
    for (const std::string& action : actions) send(action);
    return menu();
  }
  Json deliver(Console& console, const Json& event) {
    auto parsed = host::parse_event(event);
    EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error());
    if (!parsed) return menu();
    now_ += 10;
    auto stepped = host::step(state_, *parsed, fixture_content(), history_, now_);
    state_ = std::move(stepped.state);
    effects_ = stepped.effects;
    see(console);
    return menu();
  }
  void see(Console& console) { console.context = menu()["context"]; }
  Json menu() const { return response()["menu"]; }
  Json response() const { return host::present(state_, fixture_content(), history_, {true}, now_); }
  host::State& state() { return state_; }
  // What the last event asked of the shell, which the tests leave undone.
  const host::Effects& effects() const { return effects_; }
  // The kept Applies the history screens show, as the shell would read them.
  host::HistoryEntries& history() { return history_; }
  Console& a() { return a_; }
  long long now() const { return now_; }

 private:
  long long now_ = 1'000'000;
  host::State state_;
  host::Effects effects_;
  host::HistoryEntries history_;
  Console a_;
};

}  // namespace host_test
