/*
 * Turns the text of a typed line into the bytes to send, by one of three readings: plain, with
 * escapes, or as hex pairs. TypedLineBytes picks the reading and adds the line ending, while both
 * decoders share TakeChecksum, which computes over the bytes decoded so far. The first fault ends
 * the decoding and comes back as a SendBytes with a position and a message instead of bytes.
 * Nothing here keeps state between calls.
 */
#include "engine/send_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "engine/checksums.h"
#include "platform/rtl/utf8.h"

namespace {

struct LineEndRow {
  LineEnd end;
  std::string_view word;
  std::string_view bytes;  // unused for FromSettings
};

// One table serves both directions of the word lookup and the bytes, so a new ending needs its row
// here; without one LineEndWord would answer "settings" and LineEndBytes nothing.
constexpr std::array kLineEnds{
    LineEndRow{LineEnd::FromSettings, "settings", ""},
    LineEndRow{LineEnd::None, "none", ""},
    LineEndRow{LineEnd::Cr, "cr", "\r"},
    LineEndRow{LineEnd::Lf, "lf", "\n"},
    LineEndRow{LineEnd::CrLf, "crlf", "\r\n"},
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 1-based character that byte `at` of `text` starts, counting characters as the user sees
// them: a UTF-8 sequence is one, and so is every byte that is not part of one.
std::size_t CharacterAt(std::string_view text, std::size_t at) {
  // For "é\q" with the backslash at byte 2, the two bytes of é count once and the result is 2. The
  // step of at least 1 keeps the loop moving where no sequence is found.
  std::size_t characters = 1;
  std::uint32_t codePoint = 0;
  for (std::size_t i = 0; i < at && i < text.size(); ++characters) {
    i += std::max<std::size_t>(rtl::Utf8SequenceLength(text, i, codePoint), 1);
  }
  return characters;
}

SendBytes Fault(std::string_view text, std::size_t at, std::string problem) {
  SendBytes result;
  // At least 1, as CharacterAt starts counting there, so ok() is false for every fault.
  result.errorAt = CharacterAt(text, at);
  result.problem = std::move(problem);
  return result;
}

// The character at byte `at` as the user typed it, quoted, for a message: a whole UTF-8
// sequence, or a control byte by its value.
std::string Quoted(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x20 || byte == 0x7F) return "byte " + std::to_string(byte);
  // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so they are quoted along with the byte
  // that leads it.
  std::size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return "\"" + std::string(text.substr(at, end - at)) + "\"";
}

// Reads the checksum token \k{NAME} at `at` (its backslash) and appends what it stands for to
// `bytes`, the line's bytes before it; `at` moves to the token's last character. False, with
// `fault` set, when the token is malformed or names no checksum.
bool TakeChecksum(std::string_view text, std::size_t& at, std::string& bytes, SendBytes& fault) {
  const std::size_t open = at + 2;
  // In "\k{modbus}" with `at` 0, `open` is 2, `close` is 9 and the name is the 6 characters from
  // 3. A missing brace shows as close == open, an unclosed one as npos.
  const std::size_t close = open < text.size() && text[open] == '{' ? text.find('}', open) : open;
  if (close == std::string_view::npos || close == open) {
    fault = Fault(text, at, "\\k needs a checksum name in braces: \\k{modbus}");
    return false;
  }
  const std::string_view name = text.substr(open + 1, close - open - 1);
  const std::optional<std::string> sum = ChecksumBytes(name, bytes);
  if (!sum) {
    fault = Fault(
        text, at,
        "\\k{" + std::string(name) + "} names no checksum (" + std::string(ChecksumNames()) + ")");
    return false;
  }
  // Appended only after the sum is taken, so a checksum never covers itself, but a later token in
  // the same line covers this one.
  bytes += *sum;
  at = close;
  return true;
}

}  // namespace

std::optional<LineEnd> LineEndFromWord(std::string_view word) {
  for (const LineEndRow& row : kLineEnds) {
    if (row.word == word) return row.end;
  }
  return std::nullopt;
}

std::string_view LineEndWord(LineEnd end) {
  for (const LineEndRow& row : kLineEnds) {
    if (row.end == end) return row.word;
  }
  return "settings";
}

std::string LineEndBytes(LineEnd end, std::string_view terminalChar) {
  // substr(0, 1) of an empty view is empty, so a settings record without a terminal character adds
  // nothing.
  if (end == LineEnd::FromSettings) return std::string(terminalChar.substr(0, 1));
  for (const LineEndRow& row : kLineEnds) {
    if (row.end == end) return std::string(row.bytes);
  }
  return {};
}

SendBytes DecodeEscapes(std::string_view text) {
  SendBytes result;
  result.bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      result.bytes += text[i];
      continue;
    }
    // Tested before text[i + 1] is read below.
    if (i + 1 == text.size()) return Fault(text, i, "a \\ at the end stands for nothing");
    const char code = text[i + 1];
    switch (code) {
      case 'r': result.bytes += '\r'; break;
      case 'n': result.bytes += '\n'; break;
      case 't': result.bytes += '\t'; break;
      case 'e': result.bytes += '\x1B'; break;
      // Appended as a single char, so the zero byte becomes part of the string instead of ending
      // it.
      case '0': result.bytes += '\0'; break;
      case '\\': result.bytes += '\\'; break;
      case 'k': {
        SendBytes fault;
        if (!TakeChecksum(text, i, result.bytes, fault)) return fault;
        // Skips the ++i after the switch, which is for the letter of a two-character escape; the
        // loop's own step passes the brace.
        continue;  // i stands on the "}"
      }
      case 'x': {
        const int high = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        const int low = i + 3 < text.size() ? HexValue(text[i + 3]) : -1;
        if (high < 0 || low < 0) return Fault(text, i, "\\x needs two hex digits");
        result.bytes += static_cast<char>(high * 16 + low);
        // For "\x41" at 0 the byte is 4 * 16 + 1 = 65; i goes to 2 here, to 3 after the switch and
        // to 4 by the loop.
        i += 2;
        break;
      }
      default:
        return Fault(text, i,
                     "\\ before " + Quoted(text, i + 1) + " is no escape (\\\\ sends a \\)");
    }
    ++i;
  }
  return result;
}

SendBytes DecodeHex(std::string_view text) {
  SendBytes result;
  result.bytes.reserve(text.size() / 2);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // Looked for before the digits, since a backslash would fail as a hex digit.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'k') {
      SendBytes fault;
      if (!TakeChecksum(text, i, result.bytes, fault)) return fault;
      // This loop has no step of its own, so the closing brace is passed here.
      ++i;
      continue;
    }
    const int high = HexValue(text[i]);
    if (high < 0) return Fault(text, i, Quoted(text, i) + " is no hex digit");
    // Both "4" and "4 1" fail at the 4: a space may not split a pair.
    if (i + 1 == text.size() || text[i + 1] == ' ') {
      return Fault(text, i, "a byte needs two hex digits");
    }
    const int low = HexValue(text[i + 1]);
    // The fault lies at the second character, as the first was a good digit.
    if (low < 0) return Fault(text, i + 1, Quoted(text, i + 1) + " is no hex digit");
    result.bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return result;
}

SendBytes TypedLineBytes(std::string_view text, TypedForm form, LineEnd end,
                         std::string_view terminalChar) {
  switch (form) {
    case TypedForm::Hex: return DecodeHex(text);
    case TypedForm::Escapes: {
      SendBytes result = DecodeEscapes(text);
      // Added after decoding, so a checksum in the line does not cover the line ending. A failed
      // result gets none, as its bytes are not valid.
      if (result.ok()) result.bytes += LineEndBytes(end, terminalChar);
      return result;
    }
    case TypedForm::Plain: break;
  }
  SendBytes result;
  result.bytes.reserve(text.size() + 2);
  // Backslashes go out as typed in this form.
  result.bytes.assign(text);
  result.bytes += LineEndBytes(end, terminalChar);
  return result;
}
