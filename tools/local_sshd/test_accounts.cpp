#include "tools/local_sshd/test_accounts.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <shadow.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/digest.hpp"
#include "common/unique_fd.hpp"
#include "control/sudoers_rule.hpp"
#include "tools/local_sshd/process.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace test_support {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUsers[] = {"kollum", "yrn"};
constexpr const char* kSudoersFile = "/etc/sudoers.d/vantelo-console-tests";

fs::path state_path(const char* name) { return fs::path(kTestAccountsStateDir) / name; }

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::runtime_error(what + ": " + std::generic_category().message(errno));
}

common::UniqueFd open_lock(const char* name) {
  fs::create_directories(kTestAccountsStateDir);
  if (chmod(std::string(kTestAccountsStateDir).c_str(), 0700) != 0) throw_errno("chmod");
  common::UniqueFd fd(open(state_path(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) throw_errno("open " + state_path(name).string());
  return fd;
}

void lock_file(int fd, int operation) {
  while (flock(fd, operation) != 0) {
    if (errno != EINTR) throw_errno("flock");
  }
}

// Whether no other process holds the users lock; if so, this one now holds it exclusively.
bool only_user(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) throw_errno("flock");
  return false;
}

// useradd, chpasswd and usermod lock /etc/passwd and /etc/shadow; a concurrent run outside
// this scheme may hold those locks for a moment, so a failing step is tried again a few times.
void run_retrying(const std::vector<std::string>& args, const std::vector<int>& accepted,
                  std::string_view input = {}) {
  for (int attempt = 0;; ++attempt) {
    try {
      run_checked(args, accepted, input);
      return;
    } catch (const std::runtime_error&) {
      if (attempt == 20) throw;
      std::this_thread::sleep_for(100ms);
    }
  }
}

std::string random_password() {
  unsigned char bytes[18];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("RAND_bytes failed");
  std::string text = common::base64_encode({reinterpret_cast<const char*>(bytes), sizeof bytes});
  OPENSSL_cleanse(bytes, sizeof bytes);
  return text;
}

// The rule host/README.md gives operators, word for word: yrn may start kollum's tool, with no
// arguments at all. An older checkout's tests may have written another rule when they were the
// first to use the accounts, so every process that joins puts this one back. sudo skips files
// in sudoers.d whose names contain a dot, so write_file's temporary name is never read
// half-written.
void install_sudo_rule() {
  const std::string rule = std::string(control::kSudoersRule) + "\n";
  if (read_file(kSudoersFile) != rule) write_file(kSudoersFile, rule, 0440);
}

void prepare_accounts(const std::string& password) {
  std::string lines;
  for (const char* user : kUsers) {
    // 9: the user exists already (an earlier or concurrent run made it).
    run_retrying({"useradd", "-m", "-s", "/bin/sh", user}, {0, 9});
    lines += std::string(user) + ":" + password + "\n";
  }
  // A new hash also lifts the lock of the last run's end. The password travels on standard
  // input, never on a command line that ps would show.
  run_retrying({"chpasswd"}, {0}, lines);
  OPENSSL_cleanse(lines.data(), lines.size());
  const fs::path tools = fs::path(kGuiSessionPath).parent_path();
  run_checked({"install", "-d", "-o", "kollum", "-g", "kollum", "-m", "0755",
               tools.parent_path().string(), tools.string()});
  install_sudo_rule();
  fs::create_directories("/run/sshd");
}

void lock_accounts() {
  for (const char* user : kUsers) {
    if (getpwnam(user) != nullptr) run_retrying({"usermod", "-L", user}, {0});
  }
  std::error_code ignored;
  fs::remove(state_path("password"), ignored);
}

struct Holder {
  common::UniqueFd users;
  pid_t owner;
  std::string password;
};
Holder* holder = nullptr;

void release_at_exit() {
  // A forked child that exits is not the holder.
  if (holder == nullptr || getpid() != holder->owner) return;
  try {
    const auto setup = open_lock("setup.lock");
    lock_file(setup.get(), LOCK_EX);
    if (only_user(holder->users.get())) lock_accounts();
  } catch (const std::exception&) {
    // Nothing can be reported at exit; the run's end locks idle accounts again.
  }
  holder->users.reset();
}

}  // namespace

const std::string& acquire_test_accounts() {
  static const std::string& password = []() -> const std::string& {
    // The setup lock orders every arrival and departure, so joining a run never races with
    // the last user locking the accounts.
    const auto setup = open_lock("setup.lock");
    lock_file(setup.get(), LOCK_EX);
    auto users = open_lock("users.lock");
    std::string password;
    if (only_user(users.get())) {
      password = random_password();
      prepare_accounts(password);
      write_file(state_path("password"), password, 0600);
    } else {
      password = read_file(state_path("password"));
      if (password.empty())
        throw std::runtime_error("the test accounts are in use without a password file");
      install_sudo_rule();
    }
    lock_file(users.get(), LOCK_SH);
    holder = new Holder{std::move(users), getpid(), std::move(password)};
    std::atexit(release_at_exit);
    return holder->password;
  }();
  return password;
}

void lock_test_accounts_if_idle() {
  const auto setup = open_lock("setup.lock");
  lock_file(setup.get(), LOCK_EX);
  const auto users = open_lock("users.lock");
  if (only_user(users.get())) lock_accounts();
}

bool account_locked(const char* user) {
  const spwd* entry = getspnam(user);
  return entry != nullptr && entry->sp_pwdp != nullptr && entry->sp_pwdp[0] == '!';
}

}  // namespace test_support
