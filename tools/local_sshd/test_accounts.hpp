// The system accounts yrn and kollum that the test sshd logs in to, shared by every test
// process on the machine, this run's and any other's.
//
// They are usable only while some process uses them. The first user of an idle machine
// creates the accounts if need be and gives both a fresh random password, kept only in a
// root-only file under /run (never in the repository); later users share it. Each user holds
// a shared flock for as long as it runs, so the kernel counts the active users even when one is
// killed. When the last one leaves, the accounts are locked again (usermod -L: no password
// login, and sshd without PAM refuses a locked account altogether) and the password file is
// removed. lock_test_accounts_if_idle() does the same for a run whose last user was killed
// before it could.
//
// Left on a machine afterwards: the accounts with a locked unknown password and no
// authorized keys in their homes, kollum's installed gui-session, the sudoers rule yrn ->
// kollum for that one program without arguments, and the empty lock files in kStateDir.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

inline constexpr std::string_view kTestAccountsStateDir = "/run/vantelo-console-tests";

// Makes the accounts usable for the rest of this process (once; needs root) and returns their
// password. The process gives them up at exit.
const std::string& acquire_test_accounts();

// Locks the accounts unless a process is using them. For the end of a test run.
void lock_test_accounts_if_idle();

// Whether `user` exists with a locked password ("!" before the hash in /etc/shadow).
bool account_locked(const char* user);

}  // namespace test_support
