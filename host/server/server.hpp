// The tool's shell around the engine: turns one request line into one response line. It
// reads and changes the shared state through the store, asks the game server's status, runs
// Apply's effects and serves UI releases; the menu logic stays in the pure engine.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "host/effects/apply.hpp"
#include "host/effects/configuration.hpp"
#include "host/effects/releases.hpp"
#include "host/engine/content.hpp"
#include "host/server/request.hpp"
#include "host/storage/presence.hpp"
#include "host/storage/store.hpp"

namespace host {

class Server {
 public:
  // `login_user` is who the consoles of this tool log in as: named in the history of Applies
  // and beside their readiness reports.
  static common::Result<Server> create(Options options, Content content, std::string login_user);

  // The response line (without LF) for one request line.
  std::string handle(std::string_view line);
  // The response line for a line that exceeded kMaxRequestBytes.
  static std::string too_long();

 private:
  Server(Options options, std::shared_ptr<const Content> content, std::unique_ptr<Store> store,
         std::string login_user);
  std::string handle_request(std::string_view line);
  common::Result<common::Json> answer(const Request& request);
  std::string session(const common::Json& request);
  common::Result<common::Json> ui_ready(const common::Json& request);
  bool running();
  // The history the state's screens show: read only while a history screen is open.
  HistoryEntries history_for(const State& state) const;
  // What serving an event found out under the state's lock besides the next state: the apply
  // lock of the Apply it started, and the refusal for this console's answer.
  struct Served {
    std::optional<FileLock> apply_lock;
    std::string refusal;
  };
  // Carries out a console's restore of history entry `number` in `next`; the error is the
  // console's refusal.
  common::Status restore(State& next, long long number, const std::string& instance);

  // Held by pointer: the applier keeps a reference to it and to the options, and a Server moves.
  std::unique_ptr<Options> options_;
  std::shared_ptr<const Content> content_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Applier> applier_;
  std::string login_user_;
  Presence presence_;
  Releases releases_;
  std::optional<bool> running_;
  // The last session response and what it was presented from. Its text is kept in two parts
  // around the value of `server_time`, the one member that changes from poll to poll.
  struct Presented {
    StateRef state;
    bool running;
    common::Json line;
    std::string before_time;
    std::string after_time;
  };
  std::optional<Presented> presented_;
  std::string time_mark_;  // random: stands for server_time in the kept text
  std::chrono::steady_clock::time_point running_checked_{};
};

}  // namespace host
