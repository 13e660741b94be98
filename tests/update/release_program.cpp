// The program a test release carries. Built twice: one that stays up (it records its process
// id in "<its path>.started", lets go of the inherited output and sleeps), and one that exits
// at once, like a broken build.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

int main() {
#ifdef RELEASE_EXITS_AT_ONCE
  return 3;
#else
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  std::ofstream(self.string() + ".started") << getpid() << '\n';
  // The updater's caller may be reading the output it handed down; it must see its end.
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  std::this_thread::sleep_for(std::chrono::seconds(30));
  return 0;
#endif
}
