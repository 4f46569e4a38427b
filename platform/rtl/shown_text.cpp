/*
 * Turns bytes into displayable text, and an edit of that text back into bytes. ShowBytes steps
 * through the input with NextShownUnit and records where each unit ends, both in the text and in
 * the bytes. EditedBytes uses these pairs to keep the original bytes of the unchanged start and
 * end, so a mark there becomes the byte or character it stands for; the part between is taken from
 * the edited text as it is.
 */
#include "platform/rtl/shown_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/rtl/utf8.h"

namespace rtl {
namespace {

// ASCII's names of the control bytes.
constexpr const char* kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                           "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                           "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                           "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

std::string Mark(std::string_view inside) {
  return std::string("\u2039").append(inside).append("\u203A");
}

}  // namespace

// `at` must be below bytes.size(). The returned length is at least 1, so a caller's loop always
// moves on.
ShownUnit NextShownUnit(std::string_view bytes, std::size_t at) {
  const auto c = static_cast<unsigned char>(bytes[at]);
  if (c < 0x20) return {1, Mark(kControlNames[c]), true};
  if (c == 0x7F) return {1, Mark("DEL"), true};
  if (c < 0x80) return {1, std::string(1, static_cast<char>(c)), false};
  std::uint32_t codePoint = 0;
  const std::size_t length = rtl::Utf8SequenceLength(bytes, at, codePoint);
  char text[16];
  // No valid sequence starts here: only this byte is marked, and decoding resumes at the next one.
  if (length == 0) {
    std::snprintf(text, sizeof text, "x%02X", c);
    return {1, Mark(text), true};
  }
  // Valid characters that would be invisible or break the line, such as U+0085 or U+2028, are
  // marked by code point.
  if (codePoint < 0xA0 || codePoint == 0x2028 || codePoint == 0x2029 || codePoint == 0xFEFF) {
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return {length, Mark(text), true};
  }
  return {length, std::string(bytes.substr(at, length)), false};
}

ShownText ShowBytes(std::string_view bytes) {
  ShownText shown;
  for (std::size_t at = 0; at < bytes.size();) {
    const ShownUnit unit = NextShownUnit(bytes, at);
    shown.text += unit.shown;
    at += unit.length;
    // For the bytes "A", NUL the pairs are (1, 1) and (10, 2), as ‹NUL› takes nine bytes of UTF-8.
    shown.ends.emplace_back(shown.text.size(), at);
  }
  return shown;
}

// `shown` must be what ShowBytes gave for `original`, or the recorded ends point at the wrong
// bytes.
std::string EditedBytes(std::string_view original, const ShownText& shown,
                        std::string_view edited) {
  const std::string_view before = shown.text;
  if (edited == before) return std::string(original);
  // The longest unchanged start and end, each cut back to whole units.
  const std::size_t most = std::min(before.size(), edited.size());
  std::size_t same = 0;
  while (same < most && before[same] == edited[same]) ++same;
  std::size_t headText = 0, headBytes = 0;
  for (const auto& [textEnd, bytesEnd] : shown.ends) {
    // A mark edited in its middle does not count as unchanged; its remaining text is then kept as
    // literal characters.
    if (textEnd > same) break;
    headText = textEnd, headBytes = bytesEnd;
  }
  std::size_t sameEnd = 0;
  // The limit keeps the tail from overlapping the head. When "aa" becomes "a", the head takes the
  // one "a" left and the tail must stay empty, or the middle's length below would wrap.
  while (sameEnd < most - headText &&
         before[before.size() - 1 - sameEnd] == edited[edited.size() - 1 - sameEnd]) {
    ++sameEnd;
  }
  std::size_t tailText = before.size(), tailBytes = original.size();
  for (auto unit = shown.ends.rbegin(); unit != shown.ends.rend(); ++unit) {
    // The unit before this end starts at its end; take it while the whole tail is unchanged.
    const auto next = std::next(unit);
    const std::size_t startText = next == shown.ends.rend() ? 0 : next->first;
    const std::size_t startBytes = next == shown.ends.rend() ? 0 : next->second;
    if (startText < headText || before.size() - startText > sameEnd) break;
    tailText = startText, tailBytes = startBytes;
  }
  std::string bytes(original.substr(0, headBytes));
  // With "A‹NUL›B" edited to "A‹NUL›CB", the head is 10 bytes of text and the tail 1, so the
  // middle is 12 - 1 - 10 = 1 byte, "C", and the result is "A", NUL, "CB".
  bytes.append(edited.substr(headText, edited.size() - (before.size() - tailText) - headText));
  bytes.append(original.substr(tailBytes));
  return bytes;
}

}  // namespace rtl
