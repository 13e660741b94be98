#include "shell/dispatch.hpp"

#include <exception>

#include "common/secure_wipe.hpp"
#include "common/worker.hpp"

namespace shell {

using common::Json;
using common::Result;

void wipe_strings(Json& value) {
  if (value.is_string()) {
    common::secure_wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (Json& item : value) wipe_strings(item);
  }
}

namespace {

// The body's answer, with an escaping exception turned into its description.
Result<Json> run_body(const Command& command, const Json& args, CommandContext& context) {
  try {
    return command.body(args, context);
  } catch (const std::exception& error) {
    const std::string_view what = error.what();
    return common::fail(what.empty() ? std::string(kAbnormalEnd) : std::string(what));
  } catch (...) {
    return common::fail(std::string(kAbnormalEnd));
  }
}

}  // namespace

Dispatcher::Dispatcher(std::shared_ptr<const CommandTable> table, CommandContext context,
                       std::shared_ptr<MainThread> main_thread)
    : table_(std::move(table)),
      context_(std::move(context)),
      main_thread_(std::move(main_thread)) {}

void Dispatcher::dispatch(std::string_view message, Responder responder) {
  Json parsed = Json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    wipe_strings(parsed);
    return responder.answer(common::fail(std::string(kMalformedMessage)));
  }
  const std::string name = parsed["cmd"].get<std::string>();
  Json args = parsed.contains("args") ? std::move(parsed["args"]) : Json::object();
  wipe_strings(parsed);
  invoke(name, std::move(args), std::move(responder));
}

void Dispatcher::invoke(std::string_view name, Json args, Responder responder) {
  const Command* command = table_->find(name);
  if (command == nullptr) {
    wipe_strings(args);
    return responder.answer(common::fail("unknown command `" + std::string(name) + "`"));
  }
  if (auto problem = check_args(*command, args)) {
    wipe_strings(args);
    return responder.answer(common::fail(std::move(*problem)));
  }
  if (command->runs_on == RunsOn::kMainThread) {
    auto result = run_body(*command, args, context_);
    wipe_strings(args);
    return responder.answer(std::move(result));
  }

  // Off the main thread: the worker owns its copy of the context and the arguments, and hands
  // the result back to the main thread, where the responder answers. The table outlives the
  // worker through the shared pointer.
  auto job = std::make_shared<Job>(
      Job{table_, command, context_, main_thread_, std::move(args), std::move(responder)});
  if (auto started = common::run_detached([job] { job->run(); }); !started) {
    // The worker never ran: answer here, on the main thread.
    wipe_strings(job->args);
    job->responder.answer(common::fail(std::move(started.error())));
  }
}

void Dispatcher::Job::run() {
  auto result = run_body(*command, args, context);
  wipe_strings(args);
  main_thread->post([result = std::move(result), responder = std::move(responder)]() mutable {
    responder.answer(std::move(result));
  });
}

}  // namespace shell
