#pragma once
// How the view options turn a packet or a sent line into the text a pane is given: the time
// stamp that leads its first line, and the hex form. Pure: no pane is touched.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/win32.h"

// "12:04:31.207 " for a sent line; with the silence before a packet, "12:04:31.207 +20 ms ".
std::string TimeStampText(const SYSTEMTIME& time, std::optional<std::uint32_t> silenceMs);

// The bytes as hex lines of kHexBytesPerLine bytes each: the values in upper-case hex separated
// by blanks, two blanks, then the bytes 32 to 126 as they are and every other byte as "." (for
// "OK\r\n": "4F 4B 0D 0A  OK.."). Lines are separated by LF; an empty text gives an empty text.
inline constexpr std::size_t kHexBytesPerLine = 16;
std::string HexText(std::string_view bytes);
