// The history screens: the list, one entry, the restore's confirmation.
#pragma once

#include <string_view>

#include "host/engine/content.hpp"
#include "host/engine/forms.hpp"
#include "host/engine/state.hpp"

namespace host::pages {

void open_history(State& state);
void handle_history(State& state, const Ctx& ctx);
void handle_history_entry(State& state, const Ctx& ctx);
void handle_history_restore(State& state, const Ctx& ctx);
// Their members of the menu: "history" on the list, "history_entry" on the other two.
void present_history(const State& state, const Content& content, const HistoryEntries& history,
                     Json& menu);
inline bool is_history_page(std::string_view page) { return page.starts_with("history"); }

}  // namespace host::pages
