#pragma once
// Where the lines of received text break: at a CR, an LF, or a CR LF, which is one break. The
// rules cut and search lines with these.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

inline bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Past the break at `at` (a CR LF as one).
inline std::size_t PastLineBreak(std::string_view text, std::size_t at) {
  return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

// The first break from `at`, or the end of `text`.
inline std::size_t NextLineBreak(std::string_view text, std::size_t at) {
  const std::size_t end = text.find_first_of("\r\n", at);
  return end == std::string_view::npos ? text.size() : end;
}

// The last break in `text`, or npos.
inline std::size_t LastLineBreak(std::string_view text) {
  const void* cr = memrchr(text.data(), '\r', text.size());
  const void* lf = memrchr(text.data(), '\n', text.size());
  const char* last = std::max(static_cast<const char*>(cr), static_cast<const char*>(lf));
  return last == nullptr ? std::string_view::npos : static_cast<std::size_t>(last - text.data());
}
