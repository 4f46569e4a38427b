#include "platform/forms/pane_text.h"

#include <cstdint>
#include <cstdio>

namespace forms {
namespace {

void AppendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// A byte that is not valid UTF-8: "‹XX›".
void AppendByteMark(std::string& out, unsigned char byte) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", byte);
  out += "\u2039";
  out += hex;
  out += "\u203A";
}

void AppendCodePointMark(std::string& out, std::uint32_t codePoint) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
  out += "\u2039";
  out += text;
  out += "\u203A";
}

// Length of the valid UTF-8 sequence starting at `at` and its code point, or 0 when invalid.
std::size_t DecodeUtf8(std::string_view s, std::size_t at, std::uint32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF) return 0;
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}

}  // namespace

std::vector<std::string> PaneLines(std::string_view bytes) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' || c == '\n') {
      lines.emplace_back();
      i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    std::string& line = lines.back();
    if (c == '\t') {
      line += '\t';
      ++i;
    } else if (c < 0x20) {
      AppendUtf8(line, 0x2400 + c);
      ++i;
    } else if (c == 0x7F) {
      AppendUtf8(line, 0x2421);
      ++i;
    } else if (c < 0x80) {
      line += static_cast<char>(c);
      ++i;
    } else {
      std::uint32_t codePoint = 0;
      const std::size_t length = DecodeUtf8(bytes, i, codePoint);
      if (length == 0) {
        AppendByteMark(line, c);
        ++i;
      } else if (codePoint < 0xA0 || codePoint == 0x2028 || codePoint == 0x2029 ||
                 codePoint == 0xFEFF) {
        AppendCodePointMark(line, codePoint);
        i += length;
      } else {
        line.append(bytes.substr(i, length));
        i += length;
      }
    }
  }
  return lines;
}

}  // namespace forms
