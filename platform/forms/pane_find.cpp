#include "platform/forms/pane_find.h"

#include <QByteArray>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/shown_text.h"

namespace forms {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The first place at or after `from` (forward) or the last at or before `from` (backward) where
// `lower` (in lower case) is in `bytes`, ignoring ASCII case; -1 when none.
long FindAscii(std::string_view bytes, const std::string& lower, long from, bool backward) {
  const long last = static_cast<long>(bytes.size()) - static_cast<long>(lower.size());
  if (last < 0) return -1;
  auto matches = [&](long at) {
    for (std::size_t k = 0; k < lower.size(); ++k) {
      if (AsciiLower(bytes[static_cast<std::size_t>(at) + k]) != lower[k]) return false;
    }
    return true;
  };
  if (backward) {
    for (long at = std::min(from, last); at >= 0; --at) {
      if (matches(at)) return at;
    }
  } else {
    for (long at = std::max(from, 0L); at <= last; ++at) {
      if (matches(at)) return at;
    }
  }
  return -1;
}

}  // namespace

// The names are read once from what the pane shows for every byte and invisible code point.
bool CouldBeInAMark(const std::string& lower) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    std::vector<std::string> samples;
    for (int b = 0; b < 256; ++b) samples.emplace_back(1, static_cast<char>(b));
    for (int c1 = 0x80; c1 < 0xA0; ++c1) {
      samples.push_back({static_cast<char>(0xC0 | c1 >> 6), static_cast<char>(0x80 | (c1 & 0x3F))});
    }
    for (const char* invisible : {"\u2028", "\u2029", "\uFEFF"}) samples.emplace_back(invisible);
    for (const std::string& sample : samples) {
      const rtl::ShownUnit unit = rtl::NextShownUnit(sample, 0);
      if (!unit.mark) continue;
      std::string name = unit.shown.substr(3, unit.shown.size() - 6);  // inside ‹ and ›
      for (char& c : name) c = AsciiLower(c);
      all.push_back(name);
    }
    return all;
  }();
  // A character no font draws is a mark named by its code point (U+F0000).
  if (lower.find_first_not_of("u+0123456789abcdef") == std::string::npos) return true;
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return name.find(lower) != std::string::npos;
  });
}

namespace {

// What is looked for, with what lets most lines be passed over on their bytes.
struct Wanted {
  QString text;
  std::string asciiLower;  // `text` in lower case when it is printable ASCII, else empty
  bool markable = false;   // a mark's name could hold it
};

// Finds `wanted` in one line from column `from`; the column where it starts, or -1.
int FindIn(const StoredLine& stored, const Wanted& wanted, int from, bool backward) {
  if (!wanted.asciiLower.empty()) {
    // Cheap tests on the bytes first: most lines show as their bytes, and a text that no mark
    // can hold is only in a line whose bytes hold it.
    const bool plain = stored.runs.size() <= 1 && ShowsAsItsBytes(stored.bytes);
    const bool inBytes =
        FindAscii(stored.bytes, wanted.asciiLower,
                  backward ? static_cast<long>(stored.bytes.size()) : 0, backward) >= 0;
    if (plain) {
      if (!inBytes) return -1;
      return static_cast<int>(FindAscii(stored.bytes, wanted.asciiLower, from, backward));
    }
    if (!inBytes && !wanted.markable) return -1;
  }
  const QString shown = ShowStoredLine(stored).text;
  if (backward) {
    if (from < 0) return -1;
    return static_cast<int>(shown.lastIndexOf(wanted.text, std::min<qsizetype>(from, shown.size()),
                                              Qt::CaseInsensitive));
  }
  return static_cast<int>(shown.indexOf(wanted.text, from, Qt::CaseInsensitive));
}

}  // namespace

std::optional<PanePlace> FindInLines(const LineStore& store, const QString& text, PanePlace start,
                                     bool backward) {
  const std::size_t count = store.Count();
  if (text.isEmpty() || count == 0) return std::nullopt;
  Wanted wanted{text, {}, false};
  const QByteArray utf8 = text.toUtf8();
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    for (const char c : utf8) wanted.asciiLower += AsciiLower(c);
  }
  wanted.markable = !wanted.asciiLower.empty() && CouldBeInAMark(wanted.asciiLower);
  start.line = std::min(start.line, count - 1);
  constexpr int kWholeLine = std::numeric_limits<int>::max();
  auto at = [&](std::size_t line, int from) -> std::optional<PanePlace> {
    const int found = FindIn(store[line], wanted, from, backward);
    if (found < 0) return std::nullopt;
    return PanePlace{line, found};
  };
  if (backward) {
    // Places before the start, then round the end once.
    if (auto hit = at(start.line, start.column - 1)) return hit;
    for (std::size_t line = start.line; line-- > 0;) {
      if (auto hit = at(line, kWholeLine)) return hit;
    }
    for (std::size_t line = count; line-- > start.line;) {
      if (auto hit = at(line, kWholeLine)) return hit;
    }
    return std::nullopt;
  }
  if (auto hit = at(start.line, start.column)) return hit;
  for (std::size_t line = start.line + 1; line < count; ++line) {
    if (auto hit = at(line, 0)) return hit;
  }
  for (std::size_t line = 0; line <= start.line; ++line) {
    if (auto hit = at(line, 0)) return hit;
  }
  return std::nullopt;
}

}  // namespace forms
