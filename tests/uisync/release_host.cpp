// A host for the UI release end-to-end test: it stands in front of gui-session,
// answers the console's "ui" requests itself and passes every other request through.
//
//   release-host DIR SESSION_PROGRAM
//
// Each "ui" request is answered with DIR/offer.json when that file exists and its version is not
// the console's known_version, else with null. Every request line is appended to
// DIR/requests.log, so that the test can see what the console asked.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "common/json.hpp"
#include "tools/local_sshd/process.hpp"

namespace {

using common::Json;

Json ui_answer(const std::string& dir, const Json& request) {
  Json offer = Json::parse(test_support::read_file(dir + "/offer.json"), nullptr, false);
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
  test_support::Child session({argv[2]}, {.input = test_support::Stream::kPipe});

  std::ofstream log(dir + "/requests.log", std::ios::app);
  std::string line;
  while (std::getline(std::cin, line)) {
    log << line << "\n" << std::flush;
    const Json request = Json::parse(line, nullptr, false);
    if (!request.is_discarded() && request.is_object() && request.value("op", "") == "ui") {
      std::cout << common::compact_json({{"ok", true}, {"value", ui_answer(dir, request)}}) << "\n"
                << std::flush;
      continue;
    }
    session.write_all(line + "\n");
    const std::string reply = session.read_line();
    if (reply.empty()) break;
    std::cout << reply << std::flush;
  }
  session.close_input();
  session.wait();
  return 0;
}
