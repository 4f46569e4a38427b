// The pane's byte-to-lines conversion: one line more than there are line breaks, no break or
// control byte left inside a line, and always valid UTF-8. And the one-line form of edits: valid
// UTF-8 without control bytes, which gives back every byte, untouched or around an edit.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/pane_text.h"
#include "platform/rtl/shown_text.h"

namespace {

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

struct Breaks {
  std::size_t count = 0;  // line breaks
  std::size_t bytes = 0;  // bytes they take (CR LF is one break of two bytes)
};

Breaks CountBreaks(std::string_view s) {
  Breaks breaks;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\n' && s[i] != '\r') continue;
    ++breaks.count;
    ++breaks.bytes;
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      ++breaks.bytes;
      ++i;
    }
  }
  return breaks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = rtl::PaneLines(bytes);
  const Breaks breaks = CountBreaks(bytes);
  if (lines.size() != breaks.count + 1) std::abort();
  std::size_t shown = 0;
  for (const std::string& line : lines) {
    if (!ValidUtf8(line)) std::abort();
    for (char c : line) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && u != '\t') || u == 0x7F) std::abort();
    }
    shown += line.size();
  }
  if (shown < size - breaks.bytes) std::abort();  // every other byte shows as at least one byte

  const rtl::ShownText one = rtl::ShowBytes(bytes);
  if (!ValidUtf8(one.text)) std::abort();
  for (char c : one.text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
  if (rtl::EditedBytes(bytes, one, one.text) != bytes) std::abort();
  if (rtl::EditedBytes(bytes, one, one.text + "z") != std::string(bytes) + "z") std::abort();
  if (rtl::EditedBytes(bytes, one, "z" + one.text) != "z" + std::string(bytes)) std::abort();
  return 0;
}
