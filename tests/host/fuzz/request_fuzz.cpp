// libFuzzer target: lines of console input as gui-session reads them. Each line goes through
// the request parser; session events are then applied (their context made current, so that
// they act) to a session over the fixture content and presented. Besides crashes it checks
// what the engine promises: a rotation of at most 15 games, the editor's limits, a password
// that only shows as its length, and a selection inside the screen's rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/engine/content.hpp"
#include "host/engine/engine.hpp"
#include "host/server/request.hpp"

namespace {

const host::Content& content() {
  static const host::Content loaded = *host::Content::load(HOST_FIXTURE_CONTENT, "");
  return loaded;
}

void check(const host::State& state) {
  const host::Json response = host::present(state, content(), {}, {false}, 1);
  const host::Json& menu = response["menu"];
  if (state.frames.empty() || menu["rotation"].size() > 15) std::abort();
  if (state.editor && (state.editor->text.size() > 127 || state.editor->start < 0 ||
                       state.editor->end > static_cast<int>(state.editor->text.size()))) {
    std::abort();
  }
  if (menu["draft"]["password_length"] != host::to_utf16(state.password).size()) std::abort();
  if (const host::Json* screen = host::screen_for_page(content(), state.frames.back().page)) {
    const auto rows = host::screen_rows(*screen).size();
    const auto selected = menu["selected"].get<long long>();
    const bool actions = host::text_of(*screen, "layout") == "actions";
    if (rows > 0 && !actions && (selected < 0 || selected >= static_cast<long long>(rows)))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  host::State state = host::initial_state(content(), "fuzz", 1);
  long long now = 1;
  while (!input.empty()) {
    const std::size_t lf = input.find('\n');
    const std::string_view line = input.substr(0, lf);
    input.remove_prefix(lf == std::string_view::npos ? input.size() : lf + 1);
    auto request = host::parse_request(line);
    if (!request || request->op != "session" || !request->body.contains("event")) continue;
    host::Json event = request->body["event"];
    if (event.is_object()) event["context"] = {{"change", state.change}, {"id", state.id}};
    auto parsed = host::parse_event(event);
    if (!parsed) continue;
    state = host::step(state, *parsed, content(), {}, ++now).state;
    check(state);
  }
  return 0;
}
