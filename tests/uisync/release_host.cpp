// A host for the UI release end-to-end test: it stands in front of gui-session,
// answers the console's "ui" requests itself and passes every other request through.
//
//   release-host DIR SESSION_PROGRAM
//
// Each "ui" request is answered with DIR/offer.json when that file exists and its version is not
// the console's known_version, else with null. Every request line is appended to
// DIR/requests.log, so that the test can see what the console asked.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "common/json.hpp"

namespace {

using common::Json;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Json ui_answer(const std::string& dir, const Json& request) {
  const Json offer = Json::parse(read_file(dir + "/offer.json"), nullptr, false);
  if (offer.is_discarded() || !offer.is_object()) return nullptr;
  if (offer.value("version", "") == request.value("known_version", "")) return nullptr;
  return offer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: release-host DIR SESSION_PROGRAM\n";
    return 2;
  }
  const std::string dir = argv[1];
  int to_child[2];
  int from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return 1;
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    execl(argv[2], argv[2], static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  FILE* session_in = fdopen(to_child[1], "w");
  FILE* session_out = fdopen(from_child[0], "r");

  std::ofstream log(dir + "/requests.log", std::ios::app);
  std::string line;
  char* reply = nullptr;
  std::size_t reply_capacity = 0;
  while (std::getline(std::cin, line)) {
    log << line << "\n" << std::flush;
    const Json request = Json::parse(line, nullptr, false);
    if (!request.is_discarded() && request.is_object() && request.value("op", "") == "ui") {
      std::cout << common::compact_json({{"ok", true}, {"value", ui_answer(dir, request)}}) << "\n"
                << std::flush;
      continue;
    }
    std::fputs((line + "\n").c_str(), session_in);
    std::fflush(session_in);
    const ssize_t n = getline(&reply, &reply_capacity, session_out);
    if (n <= 0) break;
    std::cout.write(reply, n);
    std::cout.flush();
  }
  std::fclose(session_in);
  std::fclose(session_out);
  waitpid(child, nullptr, 0);
  return 0;
}
