#pragma once
// How the texts of this system, which may hold any byte, are shown on screen. Pure: no widget
// is touched.
//
// Valid UTF-8 shows as its characters. Whatever would show as nothing, or as a box that cannot
// be told apart from another, shows as a mark between single guillemets, drawn from characters
// that every sans face has (also the panes' fallback face, so no byte is ever a missing glyph):
//   - the control bytes by their ASCII names: 0x00 as ‹NUL›, 0x07 as ‹BEL›, 0x1B as ‹ESC›,
//     0x7F as ‹DEL› ...;
//   - a byte that is not part of valid UTF-8 by its value: 0xFF as ‹xFF›;
//   - the invisible code points (C1 controls, line and paragraph separators, the byte order
//     mark) by their number: U+0085 as ‹U+0085›.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rtl {

// The first unit of `bytes` from `at` on: one character, or one byte shown as a mark.
struct ShownUnit {
  std::size_t length = 0;  // bytes taken
  std::string shown;       // UTF-8
  bool mark = false;
};
ShownUnit NextShownUnit(std::string_view bytes, std::size_t at);

// A byte string shown on one line (edits, captions, labels): line breaks and tabs are marks too.
struct ShownText {
  std::string text;  // UTF-8
  // Where every unit ends: (in `text`, in the bytes); units start where the one before ends.
  std::vector<std::pair<std::size_t, std::size_t>> ends;
};
ShownText ShowBytes(std::string_view bytes);

// The bytes of a shown text once the user has edited it to `edited` (UTF-8): the units before
// and after the part that changed keep their original bytes exactly, whatever they were; what
// the user changed is taken as typed, as UTF-8. An unchanged text gives `original` back.
std::string EditedBytes(std::string_view original, const ShownText& shown, std::string_view edited);

}  // namespace rtl
