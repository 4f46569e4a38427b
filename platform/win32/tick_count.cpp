/*
 * Gives a 32-bit millisecond tick count from the cached clock plus a settable offset, or from a
 * replacement source while one is set.
 */
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/win32/cached_clock.h"
#include "platform/win32/posix_seams.h"
#include "platform/win32/win32.h"

namespace {

std::int64_t offsetMs = 0;
std::function<std::uint32_t()> tickSource;

}  // namespace

DWORD GetTickCount() {
  if (tickSource) return tickSource();
  return static_cast<DWORD>(static_cast<std::uint64_t>(win32posix::CachedClockMs() + offsetMs));
}

namespace win32posix {

void SetTickCountOrigin(std::uint32_t value) {
  // With value 4294967290 the count wraps to 0 after 6 ms.
  offsetMs = static_cast<std::int64_t>(value) - CachedClockMs();
}

void SetTickCountSource(std::function<std::uint32_t()> source) { tickSource = std::move(source); }

}  // namespace win32posix
