// The clock in memory, read as a receive loop reads it. The checks are about order and
// progress, never about how fast: each wait for progress gives the helper thread ten seconds.

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/win32/cached_clock.h"

namespace {

using win32posix::CachedClockIsKept;
using win32posix::CachedClockMs;
using Clock = std::chrono::steady_clock;

std::int64_t KernelMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Reads as a loop taking bytes from memory does, until the helper keeps the clock.
bool ReadUntilKept() {
  for (int i = 0; i < 100'000'000 && !CachedClockIsKept(); ++i) CachedClockMs();
  return CachedClockIsKept();
}

// Waits up to ten seconds for the helper to sleep; true when it does.
bool WaitUntilAsleep() {
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  while (CachedClockIsKept() && Clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !CachedClockIsKept();
}

// Reads until `done` or ten seconds pass; every reading must be in order and never ahead of
// the kernel's clock read just after it.
template <class Done>
void ReadInOrderUntil(Done done) {
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  std::int64_t previous = CachedClockMs();
  while (!done(previous)) {
    const std::int64_t now = CachedClockMs();
    ASSERT_GE(now, previous) << "the clock went back";
    ASSERT_LE(now, KernelMs()) << "the clock ran ahead of the kernel's";
    previous = now;
    ASSERT_LT(Clock::now(), giveUp) << "no progress in ten seconds";
  }
}

TEST(CachedClock, ReadRarelyItIsTheKernelsClockAndNothingKeepsIt) {
  ASSERT_TRUE(WaitUntilAsleep());
  for (int i = 0; i < 20; ++i) {
    const std::int64_t before = KernelMs();
    const std::int64_t read = CachedClockMs();
    EXPECT_GE(read, before);
    EXPECT_LE(read, KernelMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(CachedClockIsKept());
}

TEST(CachedClock, ReadVeryOftenItIsKeptAndStillAdvances) {
  ASSERT_TRUE(ReadUntilKept());
  const std::int64_t start = CachedClockMs();
  ReadInOrderUntil([start](std::int64_t now) { return now >= start + 5; });
  EXPECT_TRUE(CachedClockIsKept());
}

TEST(CachedClock, HelperSleepsOnceNobodyReadsAndWakesForTheNextBusyReader) {
  ASSERT_TRUE(ReadUntilKept());
  ASSERT_TRUE(WaitUntilAsleep()) << "the helper still runs with nobody reading";
  // Rare reads do not wake it; a busy reader does, and the clock goes on from where it was.
  const std::int64_t asleep = CachedClockMs();
  EXPECT_FALSE(CachedClockIsKept());
  ASSERT_TRUE(ReadUntilKept());
  ReadInOrderUntil([asleep](std::int64_t now) { return now >= asleep + 5; });
}

TEST(CachedClock, ThreadsReadingTogetherEachSeeItInOrder) {
  std::vector<std::thread> readers;
  std::vector<int> failures(4, 0);
  for (int& failed : failures) {
    readers.emplace_back([&failed] {
      std::int64_t previous = CachedClockMs();
      for (int i = 0; i < 2'000'000; ++i) {
        const std::int64_t now = CachedClockMs();
        if (now < previous) ++failed;
        previous = now;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (const int failed : failures) EXPECT_EQ(failed, 0);
}

}  // namespace
