#pragma once
// Line protocol of the outside-message socket "sirtanpult.sock" in the program folder.
// A client writes lines "NAME WPARAM LPARAM\n" (decimal numbers, 32-bit, as the window
// message parameters of the outside programs); the console answers each line with
// "OK\n" or "ERR <reason>\n". Plain C++ so that small tools can use it without Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace outside {

inline constexpr const char* kSocketName = "sirtanpult.sock";
inline constexpr size_t kMaxLineLength = 256;   // without the newline
inline constexpr size_t kMaxNameLength = 64;

struct PostedMessage {
  std::string name;     // registered window message name, [A-Za-z0-9_]
  uint32_t wParam = 0;  // first parameter, as its 32 bits
  int32_t lParam = 0;   // second parameter, as its 32 bits
};

// Parses one line (without its newline; a trailing CR is allowed). Each number is a decimal
// in -2147483648..4294967295. On failure returns nothing and sets *error.
std::optional<PostedMessage> ParseLine(std::string_view line, std::string* error);

// "NAME WPARAM LPARAM\n" with WPARAM unsigned and LPARAM signed.
std::string FormatLine(const PostedMessage& m);

// Client side: connects to the socket, writes the message and waits up to timeoutMs for the
// answer. True for "OK"; otherwise *error holds the console's "ERR ..." text or the reason
// (no console, no answer).
bool PostToConsole(const std::string& socketPath, const PostedMessage& m, std::string* error,
                   int timeoutMs = 5000);

}  // namespace outside
