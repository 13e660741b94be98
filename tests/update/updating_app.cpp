// A program that updates itself as the console does: the native update with the running
// executable, its feed address, test CA and release key given as arguments (the console takes
// the address from the host and the key from its build). Prints the answer or the rejection;
// exits with status 0 once the update asked it to.
#include <cstdio>

#include "update/native_update.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: updating-app <feed url> <CA file> <release key>\n");
    return 2;
  }
  update::NativeUpdateSettings settings;
  settings.updater.public_key = argv[3];
  settings.updater.current_version = "0.1.0";
  settings.updater.ca_file = argv[2];
  bool exit_requested = false;
  const auto answer = update::native_update(
      [&] { return common::Result<common::Json>(common::Json{{"endpoint", argv[1]}}); }, settings,
      nullptr, [&] { exit_requested = true; });
  std::printf("%s\n", answer ? answer->c_str() : answer.error().c_str());
  return exit_requested ? 0 : 1;
}
