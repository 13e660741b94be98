// How this process was started: through sudo or not, by whom, as whom.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

// How the tool was started.
struct Invocation {
  bool through_sudo = false;  // SUDO_UID or SUDO_USER is set
  std::string sudo_user;      // who ran sudo, for the refusal's text
  std::string login_user{};   // who is at work: the user who ran sudo, else the tool's user
  uid_t uid = 0;              // the user the tool runs as
  std::string home;           // HOME; through sudo, the password database's home of `uid`
};

// The invocation of this process, from its environment and credentials.
Invocation current_invocation();

}  // namespace host
