// Where a page's traffic would arrive if any got out: two TCP listeners on 127.0.0.1 (one the
// page addresses as http, one as https) and a DNS server on DNS_ADDRESS port 53 that answers
// every query "no such name". Each connection and each query is logged, one line each, to LOG:
// "tcp PORT" or "dns NAME".
//
//   lockdown-listener DNS_ADDRESS LOG
//
// Prints HTTP_PORT=… and HTTPS_PORT=…, then runs until its input closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int bound_socket(int type, const char* address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  if (fd < 0 || ::inet_pton(AF_INET, address, &at.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      (type == SOCK_STREAM && ::listen(fd, 16) != 0)) {
    std::cerr << "lockdown-listener: cannot listen on " << address << ":" << port << ": "
              << std::strerror(errno) << "\n";
    std::exit(1);
  }
  return fd;
}

std::uint16_t port_of(int fd) {
  sockaddr_in at{};
  socklen_t length = sizeof at;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
  return ntohs(at.sin_port);
}

// The query's name, "a.b.c", from a DNS message (header of 12 bytes, then labels).
std::string query_name(const unsigned char* message, std::size_t size) {
  std::string name;
  for (std::size_t at = 12; at < size && message[at] != 0; at += message[at] + 1) {
    if (!name.empty()) name += '.';
    name.append(reinterpret_cast<const char*>(message + at + 1),
                std::min<std::size_t>(message[at], size - at - 1));
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: lockdown-listener DNS_ADDRESS LOG\n";
    return 2;
  }
  const int http = bound_socket(SOCK_STREAM, "127.0.0.1", 0);
  const int https = bound_socket(SOCK_STREAM, "127.0.0.1", 0);
  const int dns = bound_socket(SOCK_DGRAM, argv[1], 53);
  std::ofstream log(argv[2], std::ios::app);
  std::cout << "HTTP_PORT=" << port_of(http) << "\nHTTPS_PORT=" << port_of(https) << std::endl;

  pollfd watched[] = {{0, POLLIN, 0}, {http, POLLIN, 0}, {https, POLLIN, 0}, {dns, POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 4, -1) < 0) continue;
    if (watched[0].revents != 0) {
      char ignored[256];
      if (::read(0, ignored, sizeof ignored) <= 0) return 0;
    }
    for (const int listener : {http, https}) {
      const pollfd& entry = watched[listener == http ? 1 : 2];
      if ((entry.revents & POLLIN) == 0) continue;
      const int client = ::accept(listener, nullptr, nullptr);
      if (client >= 0) ::close(client);
      log << "tcp " << port_of(listener) << std::endl;
    }
    if ((watched[3].revents & POLLIN) != 0) {
      unsigned char message[512];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t size =
          ::recvfrom(dns, message, sizeof message, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (size < 12) continue;
      log << "dns " << query_name(message, static_cast<std::size_t>(size)) << std::endl;
      // The same message back as an answer: "no such name", nothing found.
      message[2] |= 0x80;                                                // a response
      message[3] = static_cast<unsigned char>((message[3] & 0xF0) | 3);  // NXDOMAIN
      ::sendto(dns, message, static_cast<std::size_t>(size), 0, reinterpret_cast<sockaddr*>(&from),
               length);
    }
  }
}
