#include "host/server.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>

#include "common/atomic_file.hpp"
#include "common/digest.hpp"
#include "host/engine.hpp"
#include "host/run.hpp"

namespace host {

namespace fs = std::filesystem;
using common::Json;

namespace {

constexpr auto kStatusCacheTime = std::chrono::seconds(1);
constexpr auto kStatusTimeout = std::chrono::seconds(2);
constexpr auto kHookTimeout = std::chrono::seconds(10);
// The longest unknown op that is repeated in the error text.
constexpr std::size_t kShownOpBytes = 32;
constexpr std::size_t kConsolesKept = 16;

std::string random_id() {
  unsigned char bytes[16];
  // Falls back to the clock when no random bytes can be had, so there is always an id.
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::to_string(now_ms());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    // High half first, so byte 0x3f becomes "3f" and the 16 bytes make 32 characters.
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  return id;
}

constexpr std::string_view kApplyBusy = "Another console's Apply is under way: choose Apply again when it has finished";
constexpr std::string_view kApplyAbandoned =
    "The last Apply did not finish (its gui-session ended while applying): choose Apply again";

// The whole of a regular file; false with errno set when it cannot be read.
bool read_whole_file(const fs::path& path, std::string& text) {
  common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return false;
  }
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// The kept JSON file `path` of the state directory, or null when there is none. A file that
// does not read as JSON in the shape `fits` wants (edited by hand, or anything else in its
// place) is set aside as <path>.unreadable for the operator, and the tool goes on without it.
Json read_side_file(const fs::path& path, const std::function<bool(const Json&)>& fits) {
  std::string text;
  if (!read_whole_file(path, text)) {
    if (errno == ENOENT) return nullptr;
  } else if (Json json = common::parse_bounded(text); !json.is_discarded() && fits(json)) {
    return json;
  }
  const fs::path aside = path.string() + ".unreadable";
  std::error_code error;
  fs::rename(path, aside, error);
  std::cerr << "gui-session: " << path.string() << " was unreadable, "
            << (error ? "and could not be moved aside: " + error.message() : "moved to " + aside.string())
            << "\n";
  return nullptr;
}

// consoles.json: each recent console's last readiness report, with the time it came.
bool consoles_fit(const Json& consoles) {
  return consoles.is_object() && std::all_of(consoles.begin(), consoles.end(), [](const Json& report) {
           return report.is_object() && report.contains("time") && report["time"].is_number_integer();
         });
}

Json succeeded(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }

std::string response(const common::Result<Json>& result) {
  return common::compact_json(result ? succeeded(*result)
                                     : Json{{"ok", false}, {"error", result.error()}});
}

// The hook's last line of output, as the reason shown to the operator.
std::string hook_failure(const RunResult& run) {
  if (!run.started) return "Apply hook could not be started";
  if (run.timed_out) return "Apply hook timed out";
  std::string output = run.output;
  // Without this trim, output that ends in a newline would have an empty last line. "checking",
  // newline, "port in use", newline becomes "port in use".
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' ')) {
    output.pop_back();
  }
  const std::size_t line = output.rfind('\n');
  std::string last = line == std::string::npos ? output : output.substr(line + 1);
  if (last.size() > 200) last.resize(200);
  return last.empty() ? "Apply hook failed with status " + std::to_string(run.exit_status)
                      : "Apply hook failed: " + last;
}

}  // namespace

// Wall clock time, for what is stored or sent out; the age of the status check is measured with
// steady_clock instead.
long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

common::Result<Server> Server::create(Options options, Content content) {
  // Shared, so the store's callback and the server use one content object that stays in place when
  // the server is moved.
  auto shared = std::make_shared<const Content>(std::move(content));
  auto store = Store::open(options.state_dir, [shared]() {
    return initial_state(*shared, random_id(), now_ms());
  });
  if (!store) return common::fail(store.error());
  return Server(std::move(options), std::move(shared), std::move(*store));
}

Server::Server(Options options, std::shared_ptr<const Content> content, Store store)
    : options_(std::move(options)),
      content_(std::move(content)),
      store_(std::move(store)),
      releases_(options_.releases_dir),
      time_mark_("server-time-" + random_id()) {}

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
    auto stored = store_.read();
    if (!stored) return common::fail(stored.error());
    const State& state = **stored;
    return Json{{"page", state.frames.back().page},
                {"revision", state.revision},
                {"running", running()},
                {"applied_revision", state.applied_revision},
                {"base_revision", state.settings_revision},
                {"games", state.rotation.size()},
                {"content", content_->version()}};
  }
  if (op == "ui_ready") return ui_ready(request.body);
  if (op == "ui") {
    const Json known = request.body.value("known_version", Json());
    if (!known.is_string() && !known.is_null()) return common::fail("known_version is not a text");
    // A missing or null version is passed as empty text, which equals no valid bundle's version,
    // so the newest bundle is offered.
    return releases_.offer(known.is_string() ? known.get<std::string>() : "");
  }
  if (op == "native_feed") {
    if (options_.native_feed.empty()) return Json(nullptr);
    return Json{{"endpoint", options_.native_feed}};
  }
  // An op is repeated only if it is short and made of lower-case letters and underscores; other
  // request text stays out of the response.
  return common::fail(op.size() <= kShownOpBytes && std::all_of(op.begin(), op.end(), [](char c) {
                        return (c >= 'a' && c <= 'z') || c == '_';
                      })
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
    state = store_.read();
  } else {
    auto event = parse_event(*event_field);
    if (!event) return response(common::fail(event.error()));
    std::optional<FileLock> apply_lock;
    state = store_.update([&](const State& current) {
      State next = step(current, *event, *content_, now_ms());
      if (next.apply_requested) begin_apply(next, apply_lock, refusal);
      return next;
    });
    if (state && apply_lock && (*state)->applying) state = apply(**state);
  }
  if (state && (*state)->applying) state = settle_abandoned_apply(*state);
  if (!state) return response(common::fail(state.error()));
  const bool is_running = running();
  const long long now = now_ms();
  if (!presented_ || presented_->state != *state || presented_->running != is_running) {
    Json line = succeeded(present(**state, *content_, HostStatus{is_running}, now));
    // A placeholder no text of the response can hold marks where the clock goes.
    line["value"]["menu"]["server_time"] = time_mark_;
    std::string text = common::compact_json(line);
    const std::string quoted = "\"" + time_mark_ + "\"";
    const std::size_t at = text.find(quoted);
    presented_ = Presented{*state, is_running, std::move(line), text.substr(0, at),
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

// Called with the state's lock held: takes the apply lock without waiting, or refuses.
void Server::begin_apply(State& state, std::optional<FileLock>& apply_lock, std::string& refusal) {
  state.apply_requested = false;
  auto lock = store_.try_lock_apply();
  if (!lock) {
    refusal = kApplyBusy;
    return;
  }
  if (state.applying) state.apply_error = kApplyAbandoned;
  state.applying = Applying{.revision = state.settings_revision, .started = now_ms()};
  apply_lock.emplace(std::move(*lock));
}

// Apply: the game settings file is replaced atomically, then the hook runs; only when it
// succeeds does the applied revision move on. Runs without the state's lock, so that other
// consoles go on meanwhile; the settings are those of the state the Apply was chosen in.
common::Result<StateRef> Server::apply(const State& started) {
  const long long revision = started.applying->revision;
  std::string error;
  const std::string text = common::compact_json(settings_document(started)) + "\n";
  if (auto written = common::write_file_atomically(options_.settings_file, text, 0600); !written) {
    error = written.error();
  } else if (!options_.apply_hook.empty()) {
    std::vector<std::string> argv = options_.apply_hook;
    argv.push_back(options_.settings_file.string());
    const RunResult run = run_program(argv, kHookTimeout, /*capture_output=*/true);
    if (run.exit_status != 0) error = hook_failure(run);
  }
  running_.reset();  // the hook may have started or stopped the server
  return store_.update([&](const State& current) {
    State next = current;
    if (!next.applying || next.applying->revision != revision) return next;
    next.applying.reset();
    next.apply_error = error;
    if (error.empty()) next.applied_revision = revision;
    settle(next, *content_, now_ms());
    return next;
  });
}

common::Result<StateRef> Server::settle_abandoned_apply(StateRef state) {
  const auto lock = store_.try_lock_apply();
  if (!lock) return state;  // its tool is still at it
  return store_.update([&](const State& current) {
    State next = current;
    if (next.applying) {
      next.applying.reset();
      next.apply_error = kApplyAbandoned;
      settle(next, *content_, now_ms());
    }
    return next;
  });
}

common::Result<Json> Server::ui_ready(const Json& request) {
  Json report = request;
  report.erase("op");
  const Json instance = report.value("instance", Json());
  if (!instance.is_string() || instance.get<std::string>().empty() ||
      instance.get<std::string>().size() > 64) {
    return common::fail("Readiness report has no instance");
  }
  report["time"] = now_ms();
  const fs::path path = store_.dir() / "consoles.json";
  // Kept for the operator: the last report of each recent console.
  auto recorded = store_.locked([&]() -> common::Status {
    Json consoles = read_side_file(path, consoles_fit);
    if (consoles.is_null()) consoles = Json::object();
    consoles[instance.get<std::string>()] = report;
    while (consoles.size() > kConsolesKept) {
      auto oldest = consoles.begin();
      for (auto it = consoles.begin(); it != consoles.end(); ++it) {
        if (it->value("time", 0LL) < oldest->value("time", 0LL)) oldest = it;
      }
      consoles.erase(oldest);
    }
    return common::write_file_atomically(
        path, consoles.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", 0600);
  });
  if (!recorded) return common::fail(recorded.error());
  return Json(nullptr);
}

bool Server::running() {
  const auto now = std::chrono::steady_clock::now();
  if (running_ && now - running_checked_ < kStatusCacheTime) return *running_;
  bool result = false;
  // A pid file takes precedence and the status command is used only without one; with neither, the
  // server counts as not running.
  if (!options_.pid_file.empty()) {
    std::ifstream in(options_.pid_file);
    long long pid = 0;
    // Zero and negative numbers would make kill address process groups, and the upper bound keeps
    // the cast from changing the value.
    if (in >> pid && pid > 0 && pid <= 0x7fffffff) {
      // Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but
      // may not be signalled by this user.
      result = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    }
  } else if (!options_.status_command.empty()) {
    result = run_program(options_.status_command, kStatusTimeout, false).exit_status == 0;
  }
  running_ = result;
  running_checked_ = now;
  return result;
}

}  // namespace host
