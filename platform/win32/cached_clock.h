#pragma once
// A millisecond clock that costs one memory read while it is read very often. The emulated
// platform's tick counter is a word in memory that the clock interrupt keeps current; here a
// helper thread does that, and only while the clock is read at a rate the kernel's clock cannot
// serve cheaply (a receive loop taking bytes from memory). Read less often, the clock asks the
// kernel each time and the helper sleeps, so an idle program wakes for nothing.

#include <atomic>
#include <cstdint>

namespace win32posix {

namespace detail {
struct CachedClock {
  std::atomic<std::int64_t> nowMs{0};  // the latest CLOCK_MONOTONIC reading in ms; only rises
  std::atomic<bool> kept{false};       // the helper keeps nowMs current
  std::atomic<bool> read{false};       // nowMs was read since the helper's last step
};
extern CachedClock cachedClock;
std::int64_t ReadClockAndCount();
}  // namespace detail

// Milliseconds of CLOCK_MONOTONIC. Never goes backwards and is never ahead of the clock; while
// the helper keeps it, it lags by at most the helper's step (1 ms) and whatever the scheduler
// holds the helper back. Any thread may read it. Never fails.
inline std::int64_t CachedClockMs() {
  detail::CachedClock& clock = detail::cachedClock;
  if (!clock.kept.load(std::memory_order_relaxed)) return detail::ReadClockAndCount();
  if (!clock.read.load(std::memory_order_relaxed)) {
    clock.read.store(true, std::memory_order_relaxed);
  }
  return clock.nowMs.load(std::memory_order_relaxed);
}

// Whether the helper keeps the clock now (for tests).
inline bool CachedClockIsKept() { return detail::cachedClock.kept.load(); }

}  // namespace win32posix
