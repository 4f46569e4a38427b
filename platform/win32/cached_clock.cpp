#include "platform/win32/cached_clock.h"

#include <pthread.h>
#include <time.h>

#include <mutex>
#include <thread>

namespace win32posix {

namespace detail {
constinit CachedClock cachedClock;
}  // namespace detail

namespace {

// Reads within one millisecond that make the clock worth keeping: at this rate the kernel's
// clock (some 20 ns a read) costs more than the helper's thousand wake-ups a second.
constexpr int kReadsWorthKeeping = 1024;
// Steps of the helper in which nobody read the clock, after which it sleeps.
constexpr int kUnreadStepsBeforeSleep = 10;

std::int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Raises nowMs to `reading` unless it holds a later one already; returns what it holds then. A
// reading taken a moment earlier by another thread never pulls the clock back.
std::int64_t RaiseTo(std::int64_t reading) {
  std::atomic<std::int64_t>& nowMs = detail::cachedClock.nowMs;
  std::int64_t held = nowMs.load(std::memory_order_relaxed);
  while (held < reading && !nowMs.compare_exchange_weak(held, reading, std::memory_order_relaxed)) {
  }
  return held < reading ? reading : held;
}

void Keep() {
  pthread_setname_np(pthread_self(), "clock");
  detail::CachedClock& clock = detail::cachedClock;
  for (;;) {
    clock.kept.wait(false);
    int unread = 0;
    while (unread < kUnreadStepsBeforeSleep) {
      const timespec step{0, 1'000'000};
      nanosleep(&step, nullptr);
      RaiseTo(MonotonicMs());
      unread = clock.read.exchange(false, std::memory_order_relaxed) ? 0 : unread + 1;
    }
    clock.kept.store(false, std::memory_order_release);
  }
}

void StartKeeping() {
  static std::once_flag helperStarted;
  std::call_once(helperStarted, [] { std::thread(Keep).detach(); });
  detail::CachedClock& clock = detail::cachedClock;
  clock.read.store(true, std::memory_order_relaxed);
  clock.kept.store(true, std::memory_order_release);
  clock.kept.notify_one();
}

std::atomic<std::int64_t> countedMs{-1};
std::atomic<int> readsInCountedMs{0};

}  // namespace

namespace detail {

std::int64_t ReadClockAndCount() {
  const std::int64_t now = RaiseTo(MonotonicMs());
  if (countedMs.exchange(now, std::memory_order_relaxed) != now) {
    readsInCountedMs.store(1, std::memory_order_relaxed);
  } else if (readsInCountedMs.fetch_add(1, std::memory_order_relaxed) + 1 == kReadsWorthKeeping) {
    StartKeeping();
  }
  return now;
}

}  // namespace detail

}  // namespace win32posix
