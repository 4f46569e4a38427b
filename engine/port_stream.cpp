#include "engine/port_stream.h"

#include <algorithm>
#include <string>

#include "platform/win32/win32.h"

TPortStream::~TPortStream() {
  if (IsOpen()) Close();
}

rtl::IoResult TPortStream::Open(std::string_view name) {
  const std::string path(name);
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<rtl::IoResult>(GetLastError());
  handle_ = handle;
  return 0;
}

rtl::IoResult TPortStream::Read(void* buffer, std::int32_t n, std::int32_t& count) {
  if (!IsOpen()) return rtl::kIoFileNotOpen;
  DWORD got = 0;
  if (!ReadFile(handle_, buffer, static_cast<DWORD>(std::max(n, 0)), &got, nullptr)) {
    return static_cast<rtl::IoResult>(GetLastError());
  }
  count = static_cast<std::int32_t>(got);
  return 0;
}

rtl::IoResult TPortStream::Write(const rtl::AnsiString& data) {
  if (!IsOpen()) return rtl::kIoFileNotOpen;
  // One write; data beyond what one call can carry goes in further calls of the same write.
  std::size_t done = 0;
  do {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, MAXDWORD));
    DWORD written = 0;
    if (!WriteFile(handle_, data.data() + done, chunk, &written, nullptr)) {
      return static_cast<rtl::IoResult>(GetLastError());
    }
    if (written < chunk) return rtl::kIoDiskWriteError;
    done += written;
  } while (done < data.size());
  return 0;
}

rtl::IoResult TPortStream::Close() {
  if (!IsOpen()) return rtl::kIoFileNotOpen;
  HANDLE handle = handle_;
  handle_ = nullptr;
  if (!CloseHandle(handle)) return static_cast<rtl::IoResult>(GetLastError());
  return 0;
}
