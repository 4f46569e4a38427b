#pragma once
// How a transcript pane shows received bytes. Pure: no widget is touched.
//
// Lines are split at CR LF, a lone CR and a lone LF; k breaks give k + 1 lines, so an empty text
// is one empty line and "OK\r\n" is "OK" and an empty line. TAB stays a tab. The zero byte and
// the other control bytes show as the Unicode control pictures (U+2400 + code, DEL as U+2421);
// nothing after a zero byte is hidden. Valid UTF-8 shows as text, except the C1 controls and the
// line and paragraph separators, which show as <U+XXXX>-style marks; any byte that is not part of
// valid UTF-8 shows as a mark giving its value, e.g. "\xFF" as "‹FF›".

#include <string>
#include <string_view>
#include <vector>

namespace forms {

// The display lines (UTF-8) of a byte string.
std::vector<std::string> PaneLines(std::string_view bytes);

}  // namespace forms
