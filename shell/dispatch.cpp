#include "shell/dispatch.hpp"

#include <exception>

#include "common/secure_wipe.hpp"

namespace shell {

using common::Json;
using common::Result;

void wipe_strings(Json& value) {
  if (value.is_string()) {
    // get_ref reaches the string stored in the value; get would return a copy and leave the
    // original intact.
    common::secure_wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (Json& item : value) wipe_strings(item);
  }
}

namespace {

// The body's answer, with an escaping exception turned into its description.
Result<Json> run_body(const PageCommand& command, Json& args, CommandContext& context) {
  try {
    return command.body(args, context);
  } catch (const std::exception& error) {
    const std::string_view what = error.what();
    return common::fail(what.empty() ? std::string(kAbnormalEnd) : std::string(what));
  } catch (...) {
    return common::fail(kAbnormalEnd);
  }
}

// On the main thread: the invocation's one answer, then the exit its body asked for. The
// window queues its exit behind this, so the answer is with the page before the loop ends.
void answer_then_exit(Responder& responder, Result<Json> result, bool exit_after_answer,
                      WindowSink* window) {
  responder.answer(std::move(result));
  if (exit_after_answer && window != nullptr) window->exit_application();
}

}  // namespace

Dispatcher::Dispatcher(std::shared_ptr<const CommandTable> table, CommandContext context,
                       std::shared_ptr<MainThread> main_thread, common::WorkerPool& blocking,
                       common::WorkerPool& async)
    : table_(std::move(table)),
      context_(std::move(context)),
      main_thread_(std::move(main_thread)),
      blocking_(&blocking),
      async_(&async) {}

Result<PageInvocation> read_invocation(const CommandTable& table, std::string_view message) {
  Json parsed = common::parse_bounded(message);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    wipe_strings(parsed);
    return common::fail(kMalformedMessage);
  }
  const std::string name = parsed["cmd"].get<std::string>();
  Json args = parsed.contains("args") ? std::move(parsed["args"]) : Json::object();
  wipe_strings(parsed);
  return check_invocation(table, name, std::move(args));
}

Result<PageInvocation> check_invocation(const CommandTable& table, std::string_view name,
                                        Json args) {
  const PageCommand* command = table.find(name);
  if (command == nullptr) {
    wipe_strings(args);
    return common::fail("unknown command `" + std::string(name) + "`");
  }
  if (auto problem = check_args(*command, args)) {
    wipe_strings(args);
    return common::fail(std::move(*problem));
  }
  return PageInvocation{command, std::move(args)};
}

void Dispatcher::dispatch(std::string_view message, Responder responder) {
  auto invocation = read_invocation(*table_, message);
  if (!invocation) return responder.answer(common::fail(std::move(invocation.error())));
  run(std::move(*invocation), std::move(responder));
}

void Dispatcher::invoke(std::string_view name, Json args, Responder responder) {
  auto invocation = check_invocation(*table_, name, std::move(args));
  if (!invocation) return responder.answer(common::fail(std::move(invocation.error())));
  run(std::move(*invocation), std::move(responder));
}

void Dispatcher::run(PageInvocation invocation, Responder responder) {
  const PageCommand* command = invocation.command;
  Json& args = invocation.args;
  if (command->runs_on == RunsOn::kMainThread) {
    // A copy, as a worker's is: what the body sets in it is this invocation's alone.
    CommandContext context = context_;
    auto result = run_body(*command, args, context);
    wipe_strings(args);
    return answer_then_exit(responder, std::move(result), context.exit_after_answer,
                            context.window.get());
  }

  // Off the main thread: the worker owns its copy of the context and the arguments, and hands
  // the result back to the main thread, where the responder answers. The table outlives the
  // worker through the shared pointer.
  auto job = std::make_shared<Job>(
      Job{table_, command, context_, main_thread_, std::move(args), std::move(responder)});
  common::WorkerPool& pool = command->runs_on == RunsOn::kAsync ? *async_ : *blocking_;
  if (auto started = pool.submit([job] { job->run(); }); !started) {
    // The worker never ran: answer here, on the main thread.
    wipe_strings(job->args);
    job->responder.answer(common::fail(std::move(started.error())));
  }
}

void Dispatcher::Job::run() {
  auto result = run_body(*command, args, context);
  wipe_strings(args);
  main_thread->post([result = std::move(result), responder = std::move(responder),
                     exit_after_answer = context.exit_after_answer,
                     window = context.window]() mutable {
    answer_then_exit(responder, std::move(result), exit_after_answer, window.get());
  });
}

}  // namespace shell
