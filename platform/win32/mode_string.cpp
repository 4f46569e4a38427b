// BuildCommDCBA: the device-control string of the mode command, parsed into a DCB.
// A pure translation: no device is touched.

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win32.h"

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF, and
// a plain char above 127 may be negative.
std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only narrows the view: the result points into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A baud value: decimal digits fitting in 32 bits; the mode command's two-digit abbreviations
// stand for their rates.
std::optional<DWORD> ParseBaud(std::string_view text) {
  // Ten digits are enough for the largest 32-bit value, 4294967295, and keep the 64-bit sum below
  // from overflowing. Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Ten digits can still be too many for 32 bits: 4294967296 is refused here, where the cast would
  // wrap it to 0.
  if (value > 0xFFFFFFFFu) return std::nullopt;
  // The match is on the number, not the text, so "096" gives 9600 just as "96" does, while "9600"
  // passes through unchanged.
  switch (value) {
    case 11: return 110;
    case 15: return 150;
    case 30: return 300;
    case 60: return 600;
    case 12: return 1200;
    case 24: return 2400;
    case 48: return 4800;
    case 96: return 9600;
    case 19: return 19200;
    default: return static_cast<DWORD>(value);
  }
}

// Takes one letter in either case; a whole word such as "even" is refused.
std::optional<BYTE> ParseParity(std::string_view text) {
  const std::string value = Lower(text);
  if (value == "n") return NOPARITY;
  if (value == "o") return ODDPARITY;
  if (value == "e") return EVENPARITY;
  if (value == "m") return MARKPARITY;
  if (value == "s") return SPACEPARITY;
  return std::nullopt;
}

std::optional<BYTE> ParseDataBits(std::string_view text) {
  // The length is tested first, so an empty field never has its first character read.
  if (text.size() != 1 || text[0] < '5' || text[0] > '8') return std::nullopt;
  return static_cast<BYTE>(text[0] - '0');
}

// The text must match exactly: "2.0" or "01" is refused.
std::optional<BYTE> ParseStopBits(std::string_view text) {
  if (text == "1") return ONESTOPBIT;
  if (text == "1.5") return ONE5STOPBITS;
  if (text == "2") return TWOSTOPBITS;
  return std::nullopt;
}

std::optional<bool> ParseOnOff(std::string_view text) {
  const std::string value = Lower(text);
  if (value == "on") return true;
  if (value == "off") return false;
  return std::nullopt;
}

// Keeps empty pieces: "96,,8" gives "96", "" and "8", and an empty text gives one empty piece. The
// pieces are views into the text passed in.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(
        text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// "b,p,d,s[,x|,p]": every field written, flow control included.
bool ParseOldForm(std::string_view text, DCB& dcb) {
  const std::vector<std::string_view> fields = Split(text, ',');
  if (fields.size() != 4 && fields.size() != 5) return false;
  const std::optional<DWORD> baud = ParseBaud(Trim(fields[0]));
  const std::optional<BYTE> parity = ParseParity(Trim(fields[1]));
  const std::optional<BYTE> data = ParseDataBits(Trim(fields[2]));
  const std::optional<BYTE> stop = ParseStopBits(Trim(fields[3]));
  if (!baud || !parity || !data || !stop) return false;
  const std::string flow = fields.size() == 5 ? Lower(Trim(fields[4])) : std::string();
  if (!flow.empty() && flow != "x" && flow != "p") return false;
  // A fifth field that is present but blank, as in "96,n,8,1,", is refused; leaving it out
  // altogether means no flow control.
  if (fields.size() == 5 && flow.empty()) return false;

  // Nothing is written before every field has been understood. "96,n,8,1,p" gives 9600 baud, no
  // parity, 8 data bits and one stop bit, with XON/XOFF off and the CTS, DSR, DTR and RTS
  // handshakes on.
  dcb.BaudRate = *baud;
  dcb.Parity = *parity;
  dcb.ByteSize = *data;
  dcb.StopBits = *stop;
  const bool xonxoff = flow == "x", hardware = flow == "p";
  dcb.fOutX = xonxoff;
  dcb.fInX = xonxoff;
  dcb.fOutxCtsFlow = hardware;
  dcb.fOutxDsrFlow = hardware;
  dcb.fDtrControl = hardware ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
  dcb.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  return true;
}

// "key=value" pairs separated by blanks: only the keys present are written, and StopBits is
// written in any case (two at 110 baud, else one, unless "stop=" says otherwise).
bool ParseNewForm(std::string_view text, DCB& dcb) {
  // Keys are written to dcb as they are read, so a failure midway leaves it partly changed; the
  // caller passes a copy. When a key is repeated, the last one wins.
  bool stopGiven = false;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    // In "baud=96 data=8" the first pair ends at 7, the space there is skipped on the next turn,
    // and the second pair runs from 8 to the end of the text.
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view pair = text.substr(at, end - at);
    at = end;
    // A piece without "=" fails the whole string, so "baud = 96" is refused: its first piece is
    // just "baud". An empty value gets past this point and is refused by the checks of its key.
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string key = Lower(pair.substr(0, equals));
    const std::string_view value = pair.substr(equals + 1);
    if (key == "baud") {
      const std::optional<DWORD> baud = ParseBaud(value);
      if (!baud) return false;
      dcb.BaudRate = *baud;
    } else if (key == "parity") {
      const std::optional<BYTE> parity = ParseParity(value);
      if (!parity) return false;
      dcb.Parity = *parity;
    } else if (key == "data") {
      const std::optional<BYTE> data = ParseDataBits(value);
      if (!data) return false;
      dcb.ByteSize = *data;
    } else if (key == "stop") {
      const std::optional<BYTE> stop = ParseStopBits(value);
      if (!stop) return false;
      dcb.StopBits = *stop;
      stopGiven = true;
    } else if (key == "dtr") {
      const std::string v = Lower(value);
      if (v == "on")
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
      else if (v == "off")
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
      else if (v == "hs")
        dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
      else
        return false;
    } else if (key == "rts") {
      const std::string v = Lower(value);
      if (v == "on")
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
      else if (v == "off")
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
      else if (v == "hs")
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
      else if (v == "tg")
        dcb.fRtsControl = RTS_CONTROL_TOGGLE;
      else
        return false;
    } else {
      // The remaining keys all take on or off, so the value is parsed before the key is looked at:
      // "to=5" fails even though "to" changes nothing.
      const std::optional<bool> on = ParseOnOff(value);
      if (!on) return false;
      if (key == "xon") {
        dcb.fOutX = *on;
        dcb.fInX = *on;
      } else if (key == "odsr") {
        dcb.fOutxDsrFlow = *on;
      } else if (key == "octs") {
        dcb.fOutxCtsFlow = *on;
      } else if (key == "idsr") {
        dcb.fDsrSensitivity = *on;
      } else if (key != "to") {  // "to" concerns time-outs only, never the DCB
        return false;
      }
    }
  }
  // Decided after the loop, as "baud=" may stand anywhere in the string. "data=8 baud=11" means
  // 110 baud and so two stop bits; without "baud=" the rate already in the DCB decides.
  if (!stopGiven) dcb.StopBits = dcb.BaudRate == 110 ? TWOSTOPBITS : ONESTOPBIT;
  return true;
}

}  // namespace

BOOL BuildCommDCBA(LPCSTR definition, DCB* dcb) {
  std::string_view text = definition ? definition : "";
  // Everything up to the last colon is dropped, along with the spaces after it, so "COM1: baud=96"
  // is read as "baud=96". The device name itself is not checked.
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    text.remove_prefix(colon + 1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  // The copy starts from the caller's settings, so keys that are not given keep their values, and
  // a refused string leaves *dcb untouched.
  DCB result = *dcb;
  bool understood = false;
  // A null or empty definition, or one with nothing after the colon, ends here as not understood.
  // Otherwise a single "=" anywhere selects the key form.
  if (!text.empty() && text.front() != ' ') {
    understood = text.find('=') != std::string_view::npos ? ParseNewForm(text, result)
                                                          : ParseOldForm(text, result);
  }
  if (!understood) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *dcb = result;
  return TRUE;
}
