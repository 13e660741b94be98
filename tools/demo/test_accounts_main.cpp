// The test accounts from a shell: `make test` and `make demo-sshd` call "lock-if-idle" when they
// end (however they end), for a run whose last user was killed before it could lock them; the
// account tests use "hold" as a user that comes and goes.
//
//   test-accounts lock-if-idle   locks yrn and kollum unless a process is using them
//   test-accounts hold           uses them until standard input closes; prints "ready" first
#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>

#include "tools/local_sshd/test_accounts.hpp"

int main(int argc, char** argv) {
  const std::string_view command = argc == 2 ? argv[1] : "";
  if (command != "lock-if-idle" && command != "hold") {
    std::cerr << "usage: test-accounts lock-if-idle | hold\n";
    return 2;
  }
  if (geteuid() != 0) {
    std::cerr << "test-accounts: needs root\n";
    return 1;
  }
  try {
    if (command == "lock-if-idle") {
      test_support::lock_test_accounts_if_idle();
      return 0;
    }
    test_support::acquire_test_accounts();
    std::cout << "ready" << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
  } catch (const std::exception& error) {
    std::cerr << "test-accounts: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
