#pragma once
// A device's colour and escape sequences, taken out of its bytes. Pure: no widget is touched.
//
// The filter reads the bytes as a terminal would read its escape sequences and hands back the
// device's text alone, with the colours that its SGR sequences (ESC [ ... m) set:
//   - SGR: 0 resets, 1 bold, 22 not bold, 30-37 / 90-97 a foreground, 39 the pane's own,
//     40-47 / 100-107 a background, 49 the pane's own, 38;5;n / 48;5;n one of 256, 38;2;r;g;b /
//     48;2;r;g;b any colour; anything else in an SGR is skipped;
//   - every other CSI (ESC [ ... final byte), OSC (ESC ] ... BEL or ESC \), DCS, SOS, PM and APC
//     strings (ESC P / X / ^ / _ ... ESC \) and two-byte sequences (ESC and one byte from 0x20
//     to 0x7E) are left out whole, without effect;
//   - a sequence split across calls is held until its end comes; a sequence broken by a byte that
//     cannot be part of it (a control byte inside a CSI) ends there, and that byte counts as
//     text again; a CSI or string longer than kLongestSequence is given up as text.
// Bytes that are not part of a sequence come out unchanged, line breaks included.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// A colour as 0xRRGGBB; kPaneColour: the pane's own.
inline constexpr std::int32_t kPaneColour = -1;

struct TextStyle {
  std::int32_t foreground = kPaneColour;
  std::int32_t background = kPaneColour;
  bool bold = false;
  bool operator==(const TextStyle&) const = default;
};

// From byte `start` on (up to the next run) the text has `style`.
struct StyleRun {
  std::size_t start = 0;
  TextStyle style;
  bool operator==(const StyleRun&) const = default;
};

// Bytes with their styles; runs start at 0 and grow strictly. No runs: all in the pane's style.
struct StyledBytes {
  std::string bytes;
  std::vector<StyleRun> runs;
};

inline constexpr std::size_t kLongestSequence = 4096;

class DeviceColours {
 public:
  // The text of `bytes` after what earlier calls left pending, each byte in the style in force.
  StyledBytes Filter(std::string_view bytes);
  // Forgets a pending sequence and the style: back to the pane's own.
  void Reset() { *this = DeviceColours{}; }
  const TextStyle& Style() const { return style_; }

 private:
  enum class State { kText, kEscape, kCsi, kString, kStringEscape };
  void ApplySgr();
  void Emit(StyledBytes& out, char byte);
  State state_ = State::kText;
  TextStyle style_;
  std::string pending_;  // the sequence read so far, ESC included
};

// The colour of an xterm palette index (0-15 the basic and bright colours, 16-231 the cube,
// 232-255 the greys).
std::int32_t PaletteColour(int index);

}  // namespace rtl
