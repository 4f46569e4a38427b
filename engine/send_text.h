#pragma once
// What a typed line sends, as bytes: the line ending that follows it, and the two ways of
// writing bytes the keyboard has no key for (escapes, hex pairs). Pure: no port, no window.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What follows a typed line on the wire.
enum class LineEnd {
  FromSettings,  // the settings' terminal character: one byte, or nothing
  None,
  Cr,
  Lf,
  CrLf,
};

// "settings", "none", "cr", "lf", "crlf" (exactly so) and back; nullopt for any other word.
std::optional<LineEnd> LineEndFromWord(std::string_view word);
std::string_view LineEndWord(LineEnd end);
// The bytes `end` stands for, given the settings' terminal character (0 or 1 byte).
std::string LineEndBytes(LineEnd end, std::string_view terminalChar);

// How the characters of a typed line stand for bytes.
enum class TypedForm {
  Plain,    // as typed (UTF-8)
  Escapes,  // as typed, but \r \n \t \e \0 \\ and \xHH stand for their bytes
  Hex,      // byte pairs of hex digits, spaces between them allowed; no line ending follows
};

// The bytes of a text, or where and why it cannot be read.
struct SendBytes {
  std::string bytes;        // valid when errorAt is 0
  std::size_t errorAt = 0;  // 0: no error; else the character (1-based, as the user counts
                            // them in UTF-8 text) where the fault starts
  std::string problem;      // what is wrong there, in words
  bool ok() const { return errorAt == 0; }
};

// `text` with its escapes replaced by their bytes. A "\" followed by anything but r n t e 0 \ x k,
// a "\x" without two hex digits, or a "\" at the end is an error at that "\". \k{NAME} stands
// for the checksum NAME of the bytes before it (checksums.h: ChecksumBytes); a name it does not
// know, or no name in braces, is an error at its "\".
SendBytes DecodeEscapes(std::string_view text);
// `text` read as hex byte pairs ("02 41 0D", "02410d"); spaces may stand between pairs, before
// and after them, never inside one. A character that is no hex digit, or a last pair with one
// digit, is an error at that character. An empty text is no bytes. \k{NAME} stands between
// pairs as it does among escapes.
SendBytes DecodeHex(std::string_view text);

// What a typed line sends in `form`: its bytes, followed by the bytes of `end` unless the form is
// hex. The text is taken whole, whatever its length.
SendBytes TypedLineBytes(std::string_view text, TypedForm form, LineEnd end,
                         std::string_view terminalChar);
