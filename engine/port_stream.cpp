/*
 * Passes the terminal's writes and queue requests to one block file or its handle, and reports
 * failures as result codes.
 */
#include "engine/port_stream.h"

#include <algorithm>
#include <cstddef>

#include "platform/win32/win32.h"

rtl::IoResult TPortStream::Open(std::string_view name) {
  return file_.OpenExisting(name, rtl::FileAccess::ReadWrite, rtl::kShareReadWrite);
}

rtl::IoResult TPortStream::Write(const rtl::AnsiString& data) {
  return file_.Write(data.data(), data.size());
}

rtl::IoResult TPortStream::WriteSome(const void* data, std::int32_t n, std::int32_t& written) {
  std::size_t put = 0;
  // A negative `n` becomes 0 here; converted as it stands, it would be a huge size.
  const rtl::IoResult result = file_.WriteSome(data, static_cast<std::size_t>(std::max(n, 0)), put);
  if (result == 0) written = static_cast<std::int32_t>(put);
  return result;
}

rtl::IoResult TPortStream::Queues(std::uint32_t& input, std::uint32_t& output) {
  // Checked here because the handle goes straight to the system, not through file_'s own
  // operations.
  if (!file_.IsOpen()) return rtl::kIoFileNotOpen;
  COMSTAT status{};
  if (!ClearCommError(file_.Handle(), nullptr, &status)) {
    return static_cast<rtl::IoResult>(GetLastError());
  }
  input = status.cbInQue;
  output = status.cbOutQue;
  return 0;
}

rtl::IoResult TPortStream::DiscardOutput() {
  if (!file_.IsOpen()) return rtl::kIoFileNotOpen;
  // Ends pending writes and empties the transmit buffer; received bytes stay to be read.
  if (!PurgeComm(file_.Handle(), PURGE_TXABORT | PURGE_TXCLEAR)) {
    return static_cast<rtl::IoResult>(GetLastError());
  }
  return 0;
}
