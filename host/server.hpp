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
#include "host/content.hpp"
#include "host/options.hpp"
#include "host/releases.hpp"
#include "host/request.hpp"
#include "host/store.hpp"

namespace host {

class Server {
 public:
  static common::Result<Server> create(Options options, Content content);

  // The response line (without LF) for one request line.
  std::string handle(std::string_view line);
  // The response line for a line that exceeded kMaxRequestBytes.
  static std::string too_long();

 private:
  Server(Options options, std::shared_ptr<const Content> content, Store store);
  std::string handle_request(std::string_view line);
  common::Result<common::Json> answer(const Request& request);
  std::string session(const common::Json& request);
  common::Result<common::Json> ui_ready(const common::Json& request);
  bool running();
  // Apply, in three steps: under the state's lock the state records what is being applied
  // (begin_apply); without it the settings file is written and the hook runs (apply); under it
  // again the outcome is recorded. The apply lock, held throughout, makes one Apply at a time.
  void begin_apply(State& state, std::optional<FileLock>& apply_lock, std::string& refusal);
  common::Result<StateRef> apply(const State& started);
  // A state whose Apply was left by a tool that ended before it finished says so.
  common::Result<StateRef> settle_abandoned_apply(StateRef state);

  Options options_;
  std::shared_ptr<const Content> content_;
  Store store_;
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

long long now_ms();

}  // namespace host
