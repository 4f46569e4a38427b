/*
 * Splits bytes into lines in one forward pass, copying tabs and printable ASCII and leaving the
 * rest to NextShownUnit.
 */
#include "platform/forms/pane_text.h"

#include "platform/forms/shown_text.h"

namespace forms {

std::vector<std::string> PaneLines(std::string_view bytes) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back();
      // CR LF is one break, so "a\r\nb" gives two lines, not three.
      i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
    } else if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
      lines.back() += c;
      ++i;
    } else {
      const ShownUnit unit = NextShownUnit(bytes, i);
      lines.back() += unit.shown;
      // Steps by the input bytes used, not by the size of the shown text.
      i += unit.length;
    }
  }
  return lines;
}

}  // namespace forms
