#include "update/install.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "common/unique_fd.hpp"

extern char** environ;

namespace update {

namespace {

common::Status errno_failure(int error) { return common::fail(std::strerror(error)); }

common::Status failure(const std::error_code& error) { return common::fail(error.message()); }

bool is_elf(std::string_view bytes) { return bytes.starts_with(std::string_view("\x7f" "ELF", 4)); }

// Creates the file (it must not exist yet) with mode 0755, writes every byte and flushes it to
// disk. The descriptor stays with the caller, which closes it.
common::Status write_staged(const std::filesystem::path& path, std::string_view bytes,
                            common::UniqueFd& fd) {
  fd = common::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
  if (!fd) return errno_failure(errno);
  // The umask must not take execute or read permission away.
  if (::fchmod(fd.get(), 0755) != 0) return errno_failure(errno);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno_failure(errno);
    if (written == 0) return common::fail("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  while (::fsync(fd.get()) != 0) {
    if (errno != EINTR) return errno_failure(errno);
  }
  return {};
}

// Starts the program without arguments, standard input from the null device, and judges it by
// whether it is still running once the delay is over. It starts with no signal blocked and
// SIGPIPE at its default, whatever this worker thread and the libraries in this process set.
common::Status launch(const std::filesystem::path& program, std::chrono::milliseconds delay) {
  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
    return errno_failure(error);
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t pipe;
  sigemptyset(&none);
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &pipe);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  const int error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return errno_failure(error);

  std::this_thread::sleep_for(delay);
  int status = 0;
  const pid_t exited = ::waitpid(pid, &status, WNOHANG);
  if (exited < 0) return errno_failure(errno);
  if (exited == pid) return common::fail(std::string(kExitedDuringStartup));
  return {};  // still running: it is not waited for
}

}  // namespace

common::Result<std::filesystem::path> running_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return common::fail(error.message());
  // The kernel marks a program whose file was replaced, as after a rolled-back update; its
  // path is still where the executable lives.
  constexpr std::string_view kReplaced = " (deleted)";
  if (std::string_view(path.native()).ends_with(kReplaced)) {
    path = path.native().substr(0, path.native().size() - kReplaced.size());
  }
  return path;
}

std::filesystem::path staged_path(const std::filesystem::path& executable, pid_t pid) {
  return std::filesystem::path(executable).replace_extension("update-" + std::to_string(pid));
}

std::filesystem::path previous_path(const std::filesystem::path& executable) {
  return std::filesystem::path(executable).replace_extension("previous");
}

common::Status install(std::string_view release, const InstallSettings& settings) {
  if (!is_elf(release)) return common::fail(std::string(kNotAnElfRelease));

  std::filesystem::path executable = settings.executable;
  if (executable.empty()) {
    auto running = running_executable();
    if (!running) return common::fail(std::move(running.error()));
    executable = std::move(*running);
  }
  const auto staged = staged_path(executable, ::getpid());
  const auto previous = previous_path(executable);

  common::UniqueFd staged_fd;
  const common::Status outcome = [&]() -> common::Status {
    if (auto written = write_staged(staged, release, staged_fd); !written) return written;
    // Closed before the start: a file still open for writing cannot be executed.
    staged_fd.reset();

    std::error_code error;
    std::filesystem::copy_file(executable, previous,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) return failure(error);
    std::filesystem::rename(staged, executable, error);
    if (error) return failure(error);

    if (auto started = launch(executable, settings.startup_check); !started) {
      std::filesystem::rename(previous, executable, error);
      if (error) return failure(error);
      return started;
    }
    return {};
  }();

  // Whatever happened: no staged file stays behind.
  staged_fd.reset();
  std::error_code ignored;
  std::filesystem::remove(staged, ignored);
  return outcome;
}

}  // namespace update
