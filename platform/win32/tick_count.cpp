#include <time.h>

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/win32/posix_seams.h"
#include "platform/win32/win32.h"

namespace {

std::int64_t offsetMs = 0;
std::function<std::uint32_t()> tickSource;

// The coarse clock costs a few nanoseconds where the precise one costs several times that, and
// it still steps more finely (1 to 10 ms, the kernel's tick) than the real counter (10 to 16 ms).
std::int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

DWORD GetTickCount() {
  if (tickSource) return tickSource();
  return static_cast<DWORD>(static_cast<std::uint64_t>(MonotonicMs() + offsetMs));
}

namespace win32posix {

void SetTickCountOrigin(std::uint32_t value) {
  offsetMs = static_cast<std::int64_t>(value) - MonotonicMs();
}

void SetTickCountSource(std::function<std::uint32_t()> source) { tickSource = std::move(source); }

}  // namespace win32posix
