#pragma once
// TPortStream: the serial device opened as a byte stream for reading and writing, on the
// run-time library's block file. No operation raises; each returns an IoResult.

#include <algorithm>
#include <cstddef>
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
  // Inline: the receive loop reads one byte at a time.
  rtl::IoResult Read(void* buffer, std::int32_t n, std::int32_t& count) {
    std::size_t got = 0;
    const rtl::IoResult result =
        file_.ReadSome(buffer, static_cast<std::size_t>(std::max(n, 0)), got);
    if (result == 0) count = static_cast<std::int32_t>(got);
    return result;
  }
  // One synchronous write of every byte of `data`, also of none: 0, 101 when fewer bytes were
  // taken, the operating-system code, or 103 when not open.
  rtl::IoResult Write(const rtl::AnsiString& data);
  // One synchronous write of up to `n` bytes, bounded by the device's write time-out: 0 with
  // `written` set (0 to n; fewer than n when the time-out ran out first), the operating-system
  // code, or 103 when not open; `written` is written only on 0.
  rtl::IoResult WriteSome(const void* data, std::int32_t n, std::int32_t& written);
  // The bytes the device holds: received and not yet read (`input`), written and not yet sent
  // on the line (`output`, 0 where the device does not tell). 0, the operating-system code (1
  // for a stream that is no serial device), or 103 when not open; both unchanged unless 0.
  rtl::IoResult Queues(std::uint32_t& input, std::uint32_t& output);
  // Drops what was written and not yet sent, so that a device held by flow control lets go of
  // it and closing does not wait for it. 0, the operating-system code, or 103 when not open.
  rtl::IoResult DiscardOutput();
  // Closes the stream; it counts as closed even when the system reports a failure, whose code
  // is returned. 103 when not open.
  rtl::IoResult Close() { return file_.Close(); }

  bool IsOpen() const { return file_.IsOpen(); }
  // The device's handle while open (nullptr when closed), to wait on; the stream keeps it.
  void* Handle() const { return file_.Handle(); }

 private:
  rtl::BlockFile file_;  // closed by its destructor
};
