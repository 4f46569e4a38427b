/*
 * Turns I/O result codes into messages and exceptions, and ends messages with a full stop.
 */
#include "platform/rtl/errors.h"

namespace rtl {

std::string IoErrorMessage(IoResult code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case kIoReadBeyondEnd: return "Read beyond end of file";
    case kIoDiskWriteError: return "Disk full";
    default: return "I/O error " + std::to_string(code);
  }
}

void RaiseOnIoError(IoResult code) {
  if (code != 0) throw EInOutError(code);
}

std::string MessageWithFullStop(std::string_view message) {
  std::string text(message);
  // The comparison is unsigned, so a last byte of 0x80 or above (UTF-8) also gets the stop where
  // char is signed; "Disk full" gains one, "Done!" does not.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

}  // namespace rtl
