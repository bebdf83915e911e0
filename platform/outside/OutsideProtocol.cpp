#include "platform/outside/OutsideProtocol.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace outside {
namespace {

bool ParseNumber(std::string_view text, int64_t* out) {
  if (text.empty() || text.size() > 11) return false;
  int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v, 10);
  if (ec != std::errc() || p != end) return false;
  if (v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
  *out = v;
  return true;
}

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<PostedMessage> ParseLine(std::string_view line, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<PostedMessage> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kMaxLineLength) return fail("line too long");
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    fields.push_back(line.substr(i, j - i));
    i = j;
  }
  if (fields.size() != 3) return fail("expected NAME WPARAM LPARAM");
  if (!ValidName(fields[0])) return fail("bad message name");
  int64_t w = 0, l = 0;
  if (!ParseNumber(fields[1], &w)) return fail("bad WPARAM");
  if (!ParseNumber(fields[2], &l)) return fail("bad LPARAM");
  PostedMessage m;
  m.name = std::string(fields[0]);
  m.wParam = uint32_t(w);
  m.lParam = int32_t(uint32_t(l));
  return m;
}

std::string FormatLine(const PostedMessage& m) {
  return m.name + ' ' + std::to_string(m.wParam) + ' ' + std::to_string(m.lParam) + '\n';
}

bool PostToConsole(const std::string& socketPath, const PostedMessage& m, std::string* error,
                   int timeoutMs) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof(addr.sun_path)) return fail(socketPath + ": path too long");
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(socketPath + ": " + std::strerror(err));
  }
  const std::string line = FormatLine(m);
  std::string sendError;
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
    sendError = std::string("send: ") + std::strerror(errno);
  // A console that refuses the connection answers and closes at once, possibly before the line
  // is sent: its answer is still read and told rather than the broken pipe.
  std::string reply;
  char buf[256];
  pollfd p{fd, POLLIN, 0};
  while (reply.find('\n') == std::string::npos && reply.size() < kMaxLineLength) {
    if (::poll(&p, 1, timeoutMs) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    reply.append(buf, size_t(n));
  }
  ::close(fd);
  if (const size_t nl = reply.find('\n'); nl != std::string::npos) reply.resize(nl);
  if (reply == "OK" && sendError.empty()) return true;
  if (!reply.empty() && reply != "OK") return fail(reply);
  return fail(!sendError.empty() ? sendError : "no answer from the console");
}

}  // namespace outside
