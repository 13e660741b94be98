/*
 * Runs one update from feed query to installer launch, strictly in order, each step returning its
 * error text at once so that nothing later runs. Having no feed or no newer release ends the run
 * early as a normal answer, not a failure. The downloaded bytes stay in memory, and the same
 * buffer is verified and then installed.
 */
#include "update/native_update.hpp"

namespace update {

common::Result<std::string> native_update(const FeedQuery& query_feed,
                                          const NativeUpdateSettings& settings,
                                          const EmitEvent& emit, const RequestExit& request_exit) {
  auto reply = query_feed();
  if (!reply) return common::fail(std::move(reply.error()));
  auto endpoint = feed_endpoint(*reply);
  if (!endpoint) return common::fail(std::move(endpoint.error()));
  if (!*endpoint) return std::string(kNoFeedConfigured);
  if (auto checked = check_feed_url(**endpoint); !checked) {
    return common::fail(std::move(checked.error()));
  }

  auto updater = Updater::create(settings.updater, std::move(**endpoint));
  if (!updater) return common::fail(std::move(updater.error()));
  auto release = updater->check();
  if (!release) return common::fail(std::move(release.error()));
  // Two layers: a failed result was returned above, while an empty optional inside a good one
  // means nothing newer.
  if (!*release) return std::string(kApplicationCurrent);

  std::uint64_t received = 0;
  auto bytes =
      updater->download(**release, [&](std::size_t length, std::optional<std::uint64_t> total) {
        // Lengths come per chunk, so they are summed: chunks of 400 and 600 report 400, then 1000.
        received += length;
        common::emit_progress(emit, common::downloading_progress(received, total));
      });
  if (!bytes) return common::fail(std::move(bytes.error()));
  if (auto verified = updater->verify(**release, *bytes); !verified) {
    return common::fail(std::move(verified.error()));
  }

  if (auto installed = install(*bytes, settings.install); !installed) {
    return common::fail(std::move(installed.error()));
  }
  // Reached only after a successful install; an empty function skips the exit request.
  if (request_exit) request_exit();
  return std::string(kUpdateLaunched);
}

}  // namespace update
