// The control link: one connection to the host's session tool, over which a request value
// travels as one line of compact JSON and comes back as one response line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace control {

using common::Json;
using common::Result;
using common::Status;

// How gui-session is started on the host: it runs as kollum, and the operator account "yrn"
// reaches it through sudo. The system ssh transport always uses the sudo form.
inline constexpr std::string_view kOperatorUser = "yrn";
inline constexpr std::string_view kSudoToolCommand =
    "sudo -n -H -u kollum -- /home/kollum/Vantelo/tools/gui-session";
inline constexpr std::string_view kToolCommand = "/home/kollum/Vantelo/tools/gui-session";

// A link that has stopped serving: a Link::Client whose worker ended after a failed exchange,
// a Link::Direct whose channel was closed after a reply over the bound.
inline constexpr std::string_view kSshSessionClosed = "SSH session closed";

// Called with the number of bytes of the current response line received so far, at most once
// per 65,536 bytes, on the thread that reads the response.
using Progress = std::shared_ptr<const std::function<void(std::uint64_t)>>;

// A connection to gui-session. Two forms: Link::Direct (an SSH session of our own, libssh2)
// and Link::Client (the system ssh client as a child process). Destroying a Link discards
// it: the child is killed and reaped, or channel, session and socket are closed.
class Link {
 public:
  class Direct;
  class Client;

  virtual ~Link() = default;

  // One exchange: encode, send, read and interpret the response line.
  virtual Result<Json> request(const Json& value, const Progress& progress) = 0;
};

}  // namespace control
