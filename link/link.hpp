// The control link: one connection to the host's session tool, over which a request value
// travels as one line of compact JSON and comes back as one response line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/json.hpp"
#include "common/result.hpp"

namespace control {

using common::Json;
using common::Result;
using common::Status;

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
