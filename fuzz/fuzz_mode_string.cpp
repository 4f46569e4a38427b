// BuildCommDCBA on arbitrary mode strings: a refused string leaves the DCB untouched with 87, an
// accepted one gives fields within their ranges and writes nothing it must not.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/win32.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string mode(reinterpret_cast<const char*>(data), size);  // cut at a zero byte, as C
  for (unsigned char fill : {0x00, 0xFF}) {
    DCB dcb;
    std::memset(&dcb, fill, sizeof dcb);
    const DCB before = dcb;
    SetLastError(4242);
    if (!BuildCommDCBA(mode.c_str(), &dcb)) {
      if (GetLastError() != ERROR_INVALID_PARAMETER) std::abort();
      if (std::memcmp(&dcb, &before, sizeof dcb) != 0) std::abort();
      continue;
    }
    if (GetLastError() != 4242) std::abort();
    if (dcb.DCBlength != before.DCBlength || dcb.XonChar != before.XonChar ||
        dcb.XoffChar != before.XoffChar || dcb.fBinary != before.fBinary ||
        dcb.fParity != before.fParity) {
      std::abort();
    }
    if (dcb.StopBits > TWOSTOPBITS) std::abort();
    const bool parityWritten = dcb.Parity != before.Parity;
    const bool sizeWritten = dcb.ByteSize != before.ByteSize;
    if (parityWritten && dcb.Parity > SPACEPARITY) std::abort();
    if (sizeWritten && (dcb.ByteSize < 5 || dcb.ByteSize > 8)) std::abort();
  }
  return 0;
}
