// Accounts of the host: names for user ids, and the switch from root to the tool's own account.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "common/result.hpp"

namespace host {

struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;
};

// The account of that name or id from the password database.
std::optional<Account> find_account(const std::string& name);
std::optional<Account> find_account(uid_t uid);

// The name of a user id, or "user <id>" when the password database has none.
std::string user_name(uid_t uid);

// Runs the rest of this process as `account` (its group, its supplementary groups, its user),
// for good: started as root, the tool works as the account whose state it keeps, so that the
// files it writes stay that account's.
common::Status become(const Account& account);

}  // namespace host
