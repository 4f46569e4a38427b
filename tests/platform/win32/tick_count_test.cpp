#include <gtest/gtest.h>

#include <cstdint>

#include "platform/win32/posix_seams.h"
#include "platform/win32/win32.h"

namespace {

TEST(GetTickCount, OriginCanBeSetNearTheWrap) {
  win32posix::SetTickCountOrigin(0xFFFFFFF0u);
  const DWORD first = GetTickCount();
  // Within the few ms of this test the counter is at the origin or a little past it, possibly
  // past the wrap; the unsigned difference is small either way.
  EXPECT_LT(static_cast<DWORD>(first - 0xFFFFFFF0u), 1000u);
  win32posix::SetTickCountOrigin(0);
}

TEST(GetTickCount, InjectedSourceReplacesTheClock) {
  std::uint32_t now = 4294967295u;
  win32posix::SetTickCountSource([&now] { return now; });
  EXPECT_EQ(GetTickCount(), 4294967295u);
  now += 1;
  EXPECT_EQ(GetTickCount(), 0u);
  win32posix::SetTickCountSource({});
}

TEST(GetTickCount, NeverGoesBackwards) {
  DWORD previous = GetTickCount();
  for (int i = 0; i < 1000; ++i) {
    const DWORD now = GetTickCount();
    EXPECT_LT(static_cast<DWORD>(now - previous), 0x80000000u);
    previous = now;
  }
}

}  // namespace
