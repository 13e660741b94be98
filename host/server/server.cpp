#include "host/server/server.hpp"

#include <algorithm>
#include <iostream>

#include "host/effects/game_server.hpp"
#include "host/engine/engine.hpp"
#include "host/engine/history_screen.hpp"
#include "host/engine/restore.hpp"
#include "host/storage/consoles.hpp"
#include "host/storage/restore_entry.hpp"
#include "host/system/clock.hpp"

namespace host {

using common::Json;

namespace {

constexpr auto kStatusCacheTime = std::chrono::seconds(1);
constexpr std::size_t kShownOpBytes = 32;

Json succeeded(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }

std::string response(const common::Result<Json>& result) {
  return common::compact_json(result ? succeeded(*result)
                                     : Json{{"ok", false}, {"error", result.error()}});
}

}  // namespace

common::Result<Server> Server::create(Options options, Content content, std::string login_user) {
  auto shared = std::make_shared<const Content>(std::move(content));
  auto store = Store::open(options.state_dir,
                           [shared]() { return initial_state(*shared, new_state_id(), now_ms()); });
  if (!store) return common::fail(store.error());
  return Server(std::move(options), std::move(shared), std::make_unique<Store>(std::move(*store)),
                std::move(login_user));
}

Server::Server(Options options, std::shared_ptr<const Content> content,
               std::unique_ptr<Store> store, std::string login_user)
    : options_(std::make_unique<Options>(std::move(options))),
      content_(std::move(content)),
      store_(std::move(store)),
      applier_(std::make_unique<Applier>(*options_, content_, *store_)),
      login_user_(std::move(login_user)),
      presence_(options_->state_dir),
      releases_(options_->releases_dir),
      time_mark_("server-time-" + new_state_id()) {}

std::string Server::too_long() { return response(common::fail("Request line is too long")); }

std::string Server::handle(std::string_view line) {
  // One request's failure is one error response: nothing a request meets ends the tool.
  try {
    return handle_request(line);
  } catch (const std::exception& error) {
    std::cerr << "gui-session: request failed: " << error.what() << "\n";
    return response(common::fail(std::string("gui-session could not answer: ") + error.what()));
  }
}

std::string Server::handle_request(std::string_view line) {
  presence_.heard();
  // The poll, byte for byte as every console sends it many times a second, needs no parse.
  static const Json kPoll = {{"op", "session"}};
  if (line == R"({"op":"session"})") return session(kPoll);
  auto request = parse_request(line);
  if (!request) return response(common::fail(request.error()));
  if (request->op == "session") return session(request->body);
  return response(answer(*request));
}

common::Result<Json> Server::answer(const Request& request) {
  const std::string& op = request.op;
  if (op == "snapshot") {
    auto stored = store_->read();
    if (!stored) return common::fail(stored.error());
    const State& state = **stored;
    const std::string offered = releases_.offered_version();
    return Json{{"page", state.frames.back().page},
                {"revision", state.revision},
                {"running", running()},
                {"applied_revision", state.applied_revision},
                {"base_revision", state.settings_revision},
                {"games", state.rotation.size()},
                {"content", content_->version()},
                {"ui_release", offered.empty() ? Json(nullptr) : Json(offered)}};
  }
  if (op == "ui_ready") return ui_ready(request.body);
  if (op == "ui") {
    const Json known = request.body.value("known_version", Json());
    if (!known.is_string() && !known.is_null()) return common::fail("known_version is not a text");
    return releases_.offer(known.is_string() ? known.get<std::string>() : "");
  }
  if (op == "native_feed") {
    if (options_->native_feed.empty()) return Json(nullptr);
    return Json{{"endpoint", options_->native_feed}};
  }
  return common::fail(op.size() <= kShownOpBytes &&
                              std::all_of(op.begin(), op.end(),
                                          [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; })
                          ? "Unknown request: " + op
                          : "Unknown request");
}

// Polls far outnumber changes, so the response presented for one stored version and server
// status is kept, and a poll on the same ones only moves its clock.
std::string Server::session(const Json& request) {
  common::Result<StateRef> state = common::fail("");
  std::string refusal;  // for this console's answer only
  const auto event_field = request.find("event");
  if (event_field == request.end() || event_field->is_null()) {
    state = store_->read();
  } else {
    auto event = parse_event(*event_field);
    if (!event) return response(common::fail(event.error()));
    if (!event->instance.empty() && event->instance.size() <= kMaxNameBytes)
      presence_.serving(event->instance);
    const Operator by{.user = login_user_, .instance = event->instance};
    auto served =
        store_->update<Served>([&](const State& current) -> common::Result<Changed<Served>> {
          auto [stepped, asked] =
              step(current, *event, *content_, applier_->history_now(), now_ms());
          Changed<Served> changed{std::move(stepped), {}};
          State& next = changed.state;
          if (asked.restore > 0) {
            if (auto restored = restore(next, asked.restore, event->instance); !restored)
              changed.outcome.refusal = restored.error();
          }
          if (asked.apply) {
            if (auto lock = applier_->begin(next, by))
              changed.outcome.apply_lock.emplace(std::move(*lock));
            else
              changed.outcome.refusal = lock.error();
            settle(next, *content_, history_for(next), now_ms());  // the Apply's entry is shown
          }
          return changed;
        });
    if (served) {
      state = served->first;
      refusal = served->second.refusal;
      if (served->second.apply_lock && (*state)->applying) {
        state = applier_->run(**state);
        running_.reset();  // the hook may have started or stopped the server
      }
    } else {
      state = common::fail(served.error());
    }
    // A change that could not be stored (a busy lock, a full disk, a read-only directory) is
    // this console's notice over the state as it stands, not a failed request, which the
    // console would take for a dead link.
    if (!state) {
      refusal = state.error();
      state = store_->current();
    }
  }
  if (state && (*state)->applying) state = applier_->settle_abandoned(*state);
  if (!state) return response(common::fail(state.error()));
  const bool is_running = running();
  const long long now = now_ms();
  if (!presented_ || presented_->state != *state || presented_->running != is_running) {
    Json line = succeeded(
        present(**state, *content_, history_for(**state), GameServerStatus{is_running}, now));
    // A placeholder no text of the response can hold marks where the clock goes.
    line["value"]["menu"]["server_time"] = time_mark_;
    std::string text = common::compact_json(line);
    const std::string quoted = "\"" + time_mark_ + "\"";
    const std::size_t at = text.find(quoted);
    presented_ =
        Presented{*state, is_running, std::move(line), text.substr(0, at),
                  at == std::string::npos ? std::string() : text.substr(at + quoted.size())};
  }
  Presented& presented = *presented_;
  if (!refusal.empty() || presented.after_time.empty()) {
    Json line = presented.line;
    line["value"]["menu"]["server_time"] = now;
    if (!refusal.empty()) line["value"]["error"] = refusal;
    return common::compact_json(line);
  }
  return presented.before_time + std::to_string(now) + presented.after_time;
}

common::Result<Json> Server::ui_ready(const Json& request) {
  const Json instance = request.value("instance", Json());
  if (!instance.is_string() || instance.get<std::string>().empty() ||
      instance.get<std::string>().size() > kMaxNameBytes) {
    return common::fail("Readiness report has no instance");
  }
  Json report = kept_report(request);
  report["time"] = now_ms();
  report["user"] = login_user_;  // the tool's word, whatever the console said
  // The report is for operators: one that cannot be kept now (a busy lock, a full disk) is not
  // the console's failure, which it would take for a lost link and log in again.
  if (auto recorded = record_readiness(*store_, report); !recorded) {
    std::cerr << "gui-session: a readiness report was not kept: " << recorded.error() << "\n";
    return Json(nullptr);
  }
  presence_.reported(instance.get<std::string>());
  return Json(nullptr);
}

HistoryEntries Server::history_for(const State& state) const {
  if (!pages::is_history_page(state.frames.back().page)) return {};
  return applier_->history_now();
}

common::Status Server::restore(State& next, long long number, const std::string& instance) {
  auto restored =
      restore_entry(next, applier_->history(), number, *content_, SettingsText(*content_),
                    Restorer{.user = login_user_, .instance = instance, .by = instance}, now_ms());
  if (!restored) return common::fail(restored.error());
  // The console that restored goes to the room page, where the restored draft shows.
  next = std::move(restored->state);
  next.frames.assign(1, Frame{.page = "room"});
  next.details = nullptr;
  settle(next, *content_, {}, now_ms());
  return {};
}

bool Server::running() {
  const auto now = std::chrono::steady_clock::now();
  if (running_ && now - running_checked_ < kStatusCacheTime) return *running_;
  running_ = game_server_state(*options_) == GameServer::kRunning;
  running_checked_ = now;
  return *running_;
}

}  // namespace host
