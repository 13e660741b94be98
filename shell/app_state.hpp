// The state every command reaches: created once at start-up, shared with worker threads, and
// never persisted.
#pragma once

#include <memory>

#include "control/slot.hpp"
#include "uisync/updates.hpp"

namespace shell {

struct AppState {
  std::shared_ptr<control::LinkSlot> link;
  std::shared_ptr<uisync::Updates> updates;
  std::shared_ptr<uisync::HandoffDraft> draft;

  // A fresh start: no link, the built-in page, no draft.
  static AppState create() {
    return AppState{
        .link = std::make_shared<control::LinkSlot>(),
        .updates = std::make_shared<uisync::Updates>(),
        .draft = std::make_shared<uisync::HandoffDraft>(common::Json(nullptr)),
    };
  }
};

}  // namespace shell
