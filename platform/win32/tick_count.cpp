#include <time.h>

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/win32/posix_seams.h"
#include "platform/win32/win32.h"

namespace {

std::int64_t offsetMs = 0;
std::function<std::uint32_t()> tickSource;

std::int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

DWORD GetTickCount() {
  if (tickSource) return tickSource();
  return static_cast<DWORD>(static_cast<std::uint64_t>(MonotonicMs() + offsetMs));
}

namespace win32posix {

void SetTickCountOrigin(std::uint32_t value) { offsetMs = static_cast<std::int64_t>(value) - MonotonicMs(); }

void SetTickCountSource(std::function<std::uint32_t()> source) { tickSource = std::move(source); }

}  // namespace win32posix
