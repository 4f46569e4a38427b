#include "engine/line_bound_patterns.h"

#include <cstddef>

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// After "(?": a group that only names, does not capture, or sets the allowed options. Returns
// the length of what was read after "(?" (the group's start, or the whole option group), or 0
// for anything else.
std::size_t AllowedGroupStart(std::string_view rest) {
  if (rest.starts_with(":") || rest.starts_with("|")) return 1;
  // (?<name> (?P<name> (?'name': a named group, not a look behind.
  std::size_t name = 0;
  if (rest.starts_with("P<")) {
    name = 2;
  } else if (rest.starts_with("<") || rest.starts_with("'")) {
    name = 1;
  }
  if (name != 0)
    return name < rest.size() && (IsLetter(rest[name]) || rest[name] == '_') ? name : 0;
  std::size_t i = 0;
  for (; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == ')' || c == ':') return i == 0 ? 0 : i + 1;
    if (c != 'i' && c != 'n' && c != 's' && c != 'U' && c != 'J' && c != '-') return 0;
  }
  return 0;
}

// Past a class that starts at `at` (on its '['): the index after its closing ']', or npos when it
// does not close. A ']' first (or after '^') is a member; so is anything escaped.
std::size_t PastClass(std::string_view p, std::size_t at) {
  std::size_t i = at + 1;
  if (i < p.size() && p[i] == '^') ++i;
  if (i < p.size() && p[i] == ']') ++i;
  for (; i < p.size(); ++i) {
    if (p[i] == '\\') {
      ++i;
    } else if (p[i] == '[' && i + 1 < p.size() && p[i + 1] == ':') {
      // [:alpha:] inside a class
      const std::size_t end = p.find(":]", i + 2);
      if (end == std::string_view::npos) return std::string_view::npos;
      i = end + 1;
    } else if (p[i] == ']') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool MayBeSearchedAcrossLines(std::string_view p) {
  bool afterRepeat = false;  // the last thing read was a repeat: a '+' now makes it possessive
  for (std::size_t i = 0; i < p.size();) {
    const char c = p[i];
    const bool repeat = c == '*' || c == '+' || c == '?' || c == '}';
    if (c == '+' && afterRepeat) return false;
    afterRepeat = false;
    if (c == '\\') {
      if (i + 1 == p.size()) return false;
      const char e = p[i + 1];
      if (e == 'Q') {
        const std::size_t end = p.find("\\E", i + 2);
        if (end == std::string_view::npos) return false;
        i = end + 2;
        continue;
      }
      // Anchors, \K, and \g (a subroutine call as well as a reference); \c takes the next
      // character whatever it is.
      for (const char refused : std::string_view("AzZGKgkc")) {
        if (e == refused) return false;
      }
      i += 2;
      // \p{L}, \x{263a}, \o{12}, \N{U+41}: the braces are the escape's, not a count.
      if ((e == 'p' || e == 'P' || e == 'x' || e == 'o' || e == 'N') && i < p.size() &&
          p[i] == '{') {
        const std::size_t end = p.find('}', i);
        if (end == std::string_view::npos) return false;
        i = end + 1;
      }
      continue;
    }
    if (c == '[') {
      i = PastClass(p, i);
      if (i == std::string_view::npos) return false;
      continue;
    }
    if (c == '(' && i + 1 < p.size() && p[i + 1] == '*') return false;
    if (c == '(' && i + 1 < p.size() && p[i + 1] == '?') {
      const std::size_t read = AllowedGroupStart(p.substr(i + 2));
      if (read == 0) return false;
      i += 2 + read;
      continue;
    }
    if (c == '{') {
      // A count, or a brace taken as itself.
      std::size_t j = i + 1;
      while (j < p.size() && (IsDigit(p[j]) || p[j] == ',' || p[j] == ' ')) ++j;
      if (j < p.size() && p[j] == '}') {
        i = j + 1;
        afterRepeat = true;
        continue;
      }
    }
    afterRepeat = repeat;
    ++i;
  }
  return true;
}
