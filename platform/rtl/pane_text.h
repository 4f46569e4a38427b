#pragma once
// How a transcript pane shows received bytes. Pure: no widget is touched.
//
// Lines are split at CR LF, a lone CR and a lone LF; k breaks give k + 1 lines, so an empty text
// is one empty line and "OK\r\n" is "OK" and an empty line. TAB stays a tab. Every other byte
// shows as shown_text.h says: valid UTF-8 as text, the zero byte, the other control bytes, DEL
// and the bytes that are not valid UTF-8 as marks such as ‹NUL›, ‹ESC› and ‹xFF›; nothing after
// a zero byte is hidden.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rtl {

// The display lines (UTF-8) of a byte string.
std::vector<std::string> PaneLines(std::string_view bytes);

// A display line with the places of its marks, so that a pane can draw them apart from text
// that merely looks like one.
struct MarkedLine {
  std::string text;                                        // UTF-8
  std::vector<std::pair<std::size_t, std::size_t>> marks;  // start and length in `text`
};
std::vector<MarkedLine> MarkedPaneLines(std::string_view bytes);

}  // namespace rtl
