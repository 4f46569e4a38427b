/*
 * Splits bytes into display lines in one pass, copying tabs and printable ASCII directly and
 * leaving the rest to NextShownUnit.
 */
#include "platform/rtl/pane_text.h"

#include "platform/rtl/shown_text.h"

namespace rtl {

std::vector<MarkedLine> MarkedPaneLines(std::string_view bytes) {
  std::vector<MarkedLine> lines(1);
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back();
      // CR LF is taken as one break, but LF CR as two: "a\n\rb" gives "a", an empty line and "b".
      i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
    } else if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
      lines.back().text += c;
      ++i;
    } else {
      const ShownUnit unit = NextShownUnit(bytes, i);
      MarkedLine& line = lines.back();
      // Must come before the append, while the text's size is still the mark's start.
      if (unit.mark) line.marks.emplace_back(line.text.size(), unit.shown.size());
      line.text += unit.shown;
      i += unit.length;
    }
  }
  return lines;
}

std::vector<std::string> PaneLines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (MarkedLine& line : MarkedPaneLines(bytes)) lines.push_back(std::move(line.text));
  return lines;
}

}  // namespace rtl
