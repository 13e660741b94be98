/*
 * Looks accounts up in the password database and switches the process from root to one of them.
 * Both lookups copy the entry into an Account, since getpwnam and getpwuid return storage that the
 * next lookup may overwrite. A missing entry and a failed lookup both come back as nullopt.
 */
#include "host/system/account.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

namespace {

std::optional<Account> account_of(const passwd* entry) {
  if (entry == nullptr) return std::nullopt;
  return Account{.name = entry->pw_name,
                 .uid = entry->pw_uid,
                 .gid = entry->pw_gid,
                 .home = entry->pw_dir != nullptr ? entry->pw_dir : ""};
}

}  // namespace

std::optional<Account> find_account(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return account_of(::getpwnam(name.c_str()));
}

std::optional<Account> find_account(uid_t uid) { return account_of(::getpwuid(uid)); }

std::string user_name(uid_t uid) {
  const auto account = find_account(uid);
  return account ? account->name : "user " + std::to_string(uid);
}

common::Status become(const Account& account) {
  const std::string failed = "Cannot run as " + account.name + ": ";
  // The groups go first: once the user id has changed, the process lacks the privilege to set
  // them. A failure midway returns with the earlier steps already in effect.
  if (::initgroups(account.name.c_str(), account.gid) != 0)
    return common::fail(failed + std::strerror(errno));
  if (::setresgid(account.gid, account.gid, account.gid) != 0)
    return common::fail(failed + std::strerror(errno));
  if (::setresuid(account.uid, account.uid, account.uid) != 0)
    return common::fail(failed + std::strerror(errno));
  // Root's powers must be gone for good, not only set aside.
  if (account.uid != 0 && ::setuid(0) == 0) return common::fail(failed + "root could be regained");
  return {};
}

}  // namespace host
