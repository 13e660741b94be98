#include "update/install.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "common/atomic_file.hpp"
#include "common/spawn.hpp"

namespace update {

namespace {

common::Status errno_failure(int error) { return common::fail(std::strerror(error)); }

bool is_elf(std::string_view bytes) {
  return bytes.starts_with(
      std::string_view("\x7f"
                       "ELF",
                       4));
}

// Starts the program without arguments, standard input from the null device, and judges it by
// whether it is still running once the delay is over. It starts as every child of the console
// does (common/spawn.hpp): none of our other descriptors, default signals.
common::Status launch(const std::filesystem::path& program, std::chrono::milliseconds delay) {
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  const auto spawned =
      common::spawn_child(argv, /*search_path=*/false, [](posix_spawn_file_actions_t& actions) {
        return posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      });
  if (!spawned) return errno_failure(spawned.error());
  const pid_t pid = *spawned;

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
  const auto directory = executable.parent_path();

  // Puts the old program back at the executable's path (the previous copy is moved there).
  const auto restore_previous = [&](common::Status failure) -> common::Status {
    std::error_code error;
    std::filesystem::rename(previous, executable, error);
    if (error) return common::fail(error.message());
    // The old program is back; the caller learns why it had to be, which matters more than
    // whether this rename is on disk yet.
    (void)common::sync_directory(directory);
    return failure;
  };

  const common::Status outcome = [&]() -> common::Status {
    // The release as a new file under the staged name (mode 0755 whatever the umask), then a
    // new previous copy renamed into place: both are on disk before either takes a name that
    // counts, so a power cut leaves the old program, or the new one with a whole previous copy.
    auto release_file = common::FileReplacement::create(executable, 0755, staged);
    if (!release_file) return common::fail(std::move(release_file.error()));
    if (auto written = release_file->write(release); !written) return written;
    if (auto synced = release_file->sync(); !synced) return synced;
    if (auto copied = common::copy_file_atomically(executable, previous); !copied) return copied;
    // Synced, closed (a file still open for writing cannot be executed), renamed over the
    // executable, and the directory synced.
    if (auto committed = release_file->commit(); !committed) {
      // Renamed, but the rename may not survive a crash: the old program goes back.
      if (release_file->replaced()) return restore_previous(std::move(committed));
      return committed;
    }

    if (auto started = launch(executable, settings.startup_check); !started) {
      return restore_previous(std::move(started));
    }
    return {};
  }();

  // Whatever happened: no staged file stays behind.
  std::error_code ignored;
  std::filesystem::remove(staged, ignored);
  return outcome;
}

}  // namespace update
