// Runs one page invocation of a command on the thread its table entry names and answers it
// exactly once, on the main thread; an exit that the body asks for comes only after that answer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/worker.hpp"
#include "shell/commands.hpp"

namespace shell {

inline constexpr std::string_view kMalformedMessage =
    "invalid message: expected the JSON text of {\"cmd\": <command name>, \"args\": <object>}";
inline constexpr std::string_view kForeignPage =
    "Commands are accepted only from the console's own page";
inline constexpr std::string_view kNoAnswer = "The command ended without an answer";
inline constexpr std::string_view kAbnormalEnd = "The command ended abnormally";

// The one answer to one invocation. Move-only; a responder dropped before it answered rejects,
// so the page never waits on a promise that cannot settle.
class Responder {
 public:
  using Answer = std::function<void(common::Result<common::Json>)>;

  explicit Responder(Answer answer) : answer_(std::move(answer)) {}
  Responder(Responder&& other) noexcept : answer_(std::exchange(other.answer_, nullptr)) {}
  Responder& operator=(Responder&&) = delete;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() {
    if (answer_) answer(common::fail(kNoAnswer));
  }

  void answer(common::Result<common::Json> result) {
    if (auto once = std::exchange(answer_, nullptr)) once(std::move(result));
  }

 private:
  Answer answer_;
};

// A page's invocation that has passed every check: the command and its arguments.
struct PageInvocation {
  const PageCommand* command;
  common::Json args;
};

// Reads a page message, the JSON text of {"cmd", "args"} ("args" may be left out when a
// command takes none), and checks it against the table; the rejection text when the message,
// the command name or the arguments are wrong. Nothing runs, and what is refused is wiped.
common::Result<PageInvocation> read_invocation(const CommandTable& table, std::string_view message);

// The same for a command name and its arguments.
common::Result<PageInvocation> check_invocation(const CommandTable& table, std::string_view name,
                                                common::Json args);

// Carries work over to the main thread; callable from any thread.
class MainThread {
 public:
  virtual ~MainThread() = default;
  virtual void post(std::move_only_function<void()> work) = 0;
};

class Dispatcher {
 public:
  // Blocking bodies run on `blocking`, async ones on `async`: by default the process's pool
  // for blocking work and its one async worker.
  Dispatcher(std::shared_ptr<const CommandTable> table, CommandContext context,
             std::shared_ptr<MainThread> main_thread,
             common::WorkerPool& blocking = common::blocking_pool(),
             common::WorkerPool& async = common::async_worker());

  // On the main thread: a message from the page (see read_invocation).
  void dispatch(std::string_view message, Responder responder);

  // On the main thread: one invocation with its arguments, which are wiped once the body ends
  // (they may carry a password).
  void invoke(std::string_view name, common::Json args, Responder responder);

 private:
  void run(PageInvocation invocation, Responder responder);

  // One invocation running off the main thread.
  struct Job {
    std::shared_ptr<const CommandTable> table;
    const PageCommand* command;
    CommandContext context;
    std::shared_ptr<MainThread> main_thread;
    common::Json args;
    Responder responder;
    void run();
  };

  std::shared_ptr<const CommandTable> table_;
  CommandContext context_;
  std::shared_ptr<MainThread> main_thread_;
  common::WorkerPool* blocking_;
  common::WorkerPool* async_;
};

// Overwrites every string inside a JSON value with zeros.
void wipe_strings(common::Json& value);

}  // namespace shell
