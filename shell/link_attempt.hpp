// A link started exactly as the window starts it (the same ssh command line, through
// control::start_client_link), except that ssh's standard error is kept instead of discarded,
// then asked a few requests in turn and discarded: what --check and --status learn about a
// host, and from which link_diagnosis tells why a link failed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "control/client.hpp"

namespace shell {

struct LinkAttempt {
  // The answers, one per request, up to the first that failed.
  std::vector<common::Json> answers;
  // That request's failure (or the start's), when one failed.
  std::optional<std::string> failure;
  // The first 64 KiB of what ssh wrote to its standard error.
  std::string errors;
};

// Sends `requests` in order over a new link to options.host, stopping at the first failure,
// and discards the link (ssh is killed and reaped). Each request is bounded by the link's reply
// timeout and ssh by its own connect and keepalive timeouts; after a failure ssh's error output
// is awaited for a few seconds more, since ssh writes why it ended as it exits.
LinkAttempt attempt_link(const control::ClientOptions& options,
                         const std::vector<common::Json>& requests);

}  // namespace shell
