// sirtan-post: posts a named window message to a running console, as outside programs do.
//   sirtan-post [--home DIR | --socket PATH] NAME WPARAM LPARAM
// The socket is DIR/sirtanpult.sock, DIR being --home or $SIRTAN_HOME.
// Exit status: 0 delivered, 1 refused or no console, 2 bad arguments.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/outside/OutsideProtocol.h"

namespace {

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "sirtan-post: %s\n", why);
  std::fprintf(stderr,
               "usage: sirtan-post [--home DIR | --socket PATH] NAME WPARAM LPARAM\n"
               "  posts the registered window message NAME (e.g. WM_Modrin 123 4) to the console\n"
               "  whose program folder is DIR (default $SIRTAN_HOME)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string socketPath, home;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--home" || a == "-d") && i + 1 < argc) {
      home = argv[++i];
    } else if ((a == "--socket" || a == "-s") && i + 1 < argc) {
      socketPath = argv[++i];
    } else if (a == "--help" || a == "-h") {
      Usage(nullptr);
      return 0;
    } else if (a == "--") {
      for (++i; i < argc; ++i) rest.emplace_back(argv[i]);
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 3) return Usage("expected NAME WPARAM LPARAM");
  std::string why;
  const auto m = outside::ParseLine(rest[0] + ' ' + rest[1] + ' ' + rest[2], &why);
  if (!m) return Usage(why.c_str());

  if (socketPath.empty()) {
    if (home.empty()) {
      const char* env = std::getenv("SIRTAN_HOME");
      if (!env || !*env) return Usage("set SIRTAN_HOME or give --home or --socket");
      home = env;
    }
    socketPath = home + '/' + outside::kSocketName;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof(addr.sun_path)) return Usage("socket path too long");
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    std::fprintf(stderr, "sirtan-post: %s: %s\n", socketPath.c_str(), std::strerror(errno));
    return 1;
  }
  const std::string line = outside::FormatLine(*m);
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
    std::fprintf(stderr, "sirtan-post: send: %s\n", std::strerror(errno));
    return 1;
  }
  // One answer line; a console that does not answer within 5 s counts as a failure.
  std::string reply;
  char buf[256];
  pollfd p{fd, POLLIN, 0};
  while (reply.find('\n') == std::string::npos) {
    const int r = ::poll(&p, 1, 5000);
    if (r <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    reply.append(buf, size_t(n));
  }
  ::close(fd);
  if (const size_t nl = reply.find('\n'); nl != std::string::npos) reply.resize(nl);
  if (reply == "OK") return 0;
  std::fprintf(stderr, "sirtan-post: %s\n", reply.empty() ? "no answer from the console" : reply.c_str());
  return 1;
}
