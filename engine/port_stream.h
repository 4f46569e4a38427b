#pragma once
// TPortStream: the serial device opened as a byte stream for reading and writing, on the
// run-time library's block file. No operation raises; each returns an IoResult.

#include <cstdint>
#include <string_view>

#include "platform/rtl/ansi_string.h"
#include "platform/rtl/block_file.h"
#include "platform/rtl/errors.h"

class TPortStream {
 public:
  // Opens the existing file or device `name` for reading and writing, shared for both.
  // 0, or the operating-system error code with the stream left closed.
  rtl::IoResult Open(std::string_view name);
  // One synchronous read of up to `n` bytes: 0 with `count` set (0 to n; a short read is no
  // error), the operating-system code, or 103 when not open; `count` is written only on 0.
  rtl::IoResult Read(void* buffer, std::int32_t n, std::int32_t& count);
  // One synchronous write of every byte of `data`, also of none: 0, 101 when fewer bytes were
  // taken, the operating-system code, or 103 when not open.
  rtl::IoResult Write(const rtl::AnsiString& data);
  // Closes the stream; it counts as closed even when the system reports a failure, whose code
  // is returned. 103 when not open.
  rtl::IoResult Close() { return file_.Close(); }

  bool IsOpen() const { return file_.IsOpen(); }

 private:
  rtl::BlockFile file_;  // closed by its destructor
};
