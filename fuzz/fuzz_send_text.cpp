// The reading of a typed line (escapes, hex pairs, line ends) against properties that hold for
// any text: what is read writes back to the same bytes, a fault points into the text at a
// place that can be at fault, and plain text is only ever followed by its line end.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/send_text.h"

namespace {

void Check(bool fact) {
  if (!fact) std::abort();
}

// Characters of a text within the ASCII range, where one byte is one character.
bool Ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Bytes written back as escapes: every byte as \xHH.
std::string AsEscapes(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text += "\\x";
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// Bytes written back as hex pairs, spaced as the user types them.
std::string AsHex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text += digits[b >> 4];
    text += digits[b & 15];
    text += ' ';
  }
  return text;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const SendBytes escapes = DecodeEscapes(text);
  if (escapes.ok()) {
    Check(escapes.problem.empty());
    Check(escapes.bytes.size() <= text.size());
    const SendBytes again = DecodeEscapes(AsEscapes(escapes.bytes));
    Check(again.ok() && again.bytes == escapes.bytes);
    // No backslash, nothing changed.
    if (text.find('\\') == std::string_view::npos) Check(escapes.bytes == text);
  } else {
    Check(!escapes.problem.empty());
    Check(escapes.errorAt >= 1 && escapes.errorAt <= text.size());
    Check(text.find('\\') != std::string_view::npos);
    if (Ascii(text)) Check(text[escapes.errorAt - 1] == '\\');
  }

  const SendBytes hex = DecodeHex(text);
  std::size_t digits = 0;
  for (char c : text) digits += IsHexDigit(c);
  // A checksum token (\k{NAME}) among hex pairs adds bytes of its own.
  const bool token = text.find('\\') != std::string_view::npos;
  if (hex.ok() && !token) {
    Check(hex.bytes.size() * 2 == digits);
    Check(text.find_first_not_of(" 0123456789abcdefABCDEF") == std::string_view::npos);
    const SendBytes again = DecodeHex(AsHex(hex.bytes));
    Check(again.ok() && again.bytes == hex.bytes);
  } else if (hex.ok()) {
    const SendBytes again = DecodeHex(AsHex(hex.bytes));
    Check(again.ok() && again.bytes == hex.bytes);
  } else {
    Check(!hex.problem.empty());
    Check(hex.errorAt >= 1 && hex.errorAt <= text.size());
    if (Ascii(text))
      Check(!IsHexDigit(text[hex.errorAt - 1]) || hex.problem == "a byte needs two hex digits");
  }

  for (const LineEnd end :
       {LineEnd::FromSettings, LineEnd::None, LineEnd::Cr, LineEnd::Lf, LineEnd::CrLf}) {
    const std::string tail = LineEndBytes(end, text.substr(0, 1));
    Check(tail.size() <= 2);
    const SendBytes plain = TypedLineBytes(text, TypedForm::Plain, end, text.substr(0, 1));
    Check(plain.ok() && plain.bytes == std::string(text) + tail);
    const SendBytes asHex = TypedLineBytes(text, TypedForm::Hex, end, "\r");
    Check(asHex.ok() == hex.ok() && (!hex.ok() || asHex.bytes == hex.bytes));
    const SendBytes asEscapes = TypedLineBytes(text, TypedForm::Escapes, end, "\r");
    Check(asEscapes.ok() == escapes.ok());
    if (escapes.ok()) Check(asEscapes.bytes == escapes.bytes + LineEndBytes(end, "\r"));
  }
  return 0;
}
