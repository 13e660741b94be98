/*
 * Works out from sudo's environment variables and the process's user ids who started the tool, as
 * whom it runs and which home directory applies.
 */
#include "host/system/invocation.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "host/system/account.hpp"

namespace host {

Invocation current_invocation() {
  Invocation invocation;
  invocation.uid = ::geteuid();
  const char* sudo_uid = std::getenv("SUDO_UID");
  const char* sudo_user = std::getenv("SUDO_USER");
  invocation.through_sudo = sudo_uid != nullptr || sudo_user != nullptr;
  // SUDO_USER wins; with only SUDO_UID=1000 set, the text becomes "user 1000".
  if (sudo_user != nullptr)
    invocation.sudo_user = sudo_user;
  else if (sudo_uid != nullptr)
    invocation.sudo_user = "user " + std::string(sudo_uid);
  invocation.login_user = invocation.through_sudo ? invocation.sudo_user : user_name(::getuid());
  if (invocation.through_sudo) {
    // HOME is whatever sudo's policy let through; the password database is not.
    const passwd* entry = ::getpwuid(invocation.uid);
    // Without an entry the home stays empty; HOME is not used instead.
    if (entry != nullptr && entry->pw_dir != nullptr) invocation.home = entry->pw_dir;
  } else if (const char* home = std::getenv("HOME")) {
    invocation.home = home;
  }
  return invocation;
}

}  // namespace host
