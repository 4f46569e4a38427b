#include "engine/port_stream.h"

#include <algorithm>
#include <cstddef>

rtl::IoResult TPortStream::Open(std::string_view name) {
  return file_.OpenExisting(name, rtl::FileAccess::ReadWrite, rtl::kShareReadWrite);
}

rtl::IoResult TPortStream::Read(void* buffer, std::int32_t n, std::int32_t& count) {
  std::size_t got = 0;
  const rtl::IoResult result =
      file_.ReadSome(buffer, static_cast<std::size_t>(std::max(n, 0)), got);
  if (result == 0) count = static_cast<std::int32_t>(got);
  return result;
}

rtl::IoResult TPortStream::Write(const rtl::AnsiString& data) {
  return file_.Write(data.data(), data.size());
}
