// A program that updates itself as the console does: the native update on the running
// executable, with a test CA and release key as arguments (the console takes the key from its
// build), once for each feed address given (the console takes it from the host). Prints each
// answer or rejection; exits with status 0 once an update asked it to.
#include <cstdio>

#include "update/native_update.hpp"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: updating-app <CA file> <release key> <feed url>...\n");
    return 2;
  }
  update::NativeUpdateSettings settings;
  settings.updater.ca_file = argv[1];
  settings.updater.public_key = argv[2];
  settings.updater.current_version = "0.1.0";
  bool exit_requested = false;
  for (int i = 3; i < argc && !exit_requested; ++i) {
    const common::Json reply = {{"endpoint", argv[i]}};
    const auto answer = update::native_update([&] { return common::Result<common::Json>(reply); },
                                              settings, nullptr, [&] { exit_requested = true; });
    std::printf("%s\n", answer ? answer->c_str() : answer.error().c_str());
  }
  return exit_requested ? 0 : 1;
}
