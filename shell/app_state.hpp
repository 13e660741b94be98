// The state every command reaches: created once at start-up, shared with worker threads, and
// never persisted.
#pragma once

#include <memory>

#include "control/slot.hpp"
#include "uisync/ui_release_store.hpp"

namespace shell {

struct AppState {
  std::shared_ptr<control::LinkSlot> link;
  std::shared_ptr<uisync::UiReleaseStore> ui_releases;
  std::shared_ptr<uisync::HandoffDraft> draft;

  // A fresh start: no link, the built-in page, no draft.
  static AppState create() {
    return AppState{
        .link = std::make_shared<control::LinkSlot>(),
        .ui_releases = std::make_shared<uisync::UiReleaseStore>(),
        .draft = std::make_shared<uisync::HandoffDraft>(common::Json(nullptr)),
    };
  }
};

}  // namespace shell
