// The time-out arithmetic of COMMTIMEOUTS at its extremes: every product and sum a DWORD can
// give is a wait, however long, never a negative number that reads as none.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/win32/read_wait.h"
#include "platform/win32/win32.h"

namespace {

using win32posix::ReadWait;
using win32posix::TotalTimeoutMs;

// TotalTimeoutMs stops at this value instead of wrapping. MAXDWORD times MAXDWORD is about 1.8e19,
// twice what a signed 64-bit count can hold, and a wrapped result could read as -1, which stands
// for no limit.
constexpr std::int64_t kLongest = std::numeric_limits<std::int64_t>::max();

struct TotalRow {
  const char* what;
  DWORD multiplier, count, constant;
  std::int64_t ms;
};

class TotalTimeoutTest : public testing::TestWithParam<TotalRow> {};

TEST_P(TotalTimeoutTest, IsTheSumOrItsLargestValue) {
  const TotalRow& row = GetParam();
  EXPECT_EQ(TotalTimeoutMs(row.multiplier, row.count, row.constant), row.ms) << row.what;
}

// The expected values are computed in 64 bits, since the same product in DWORDs would wrap. The
// last row comes close without reaching the ceiling: 0x7FFFFFFF squared is 2^62 - 2^32 + 1, and
// adding MAXDWORD makes it exactly 2^62.
INSTANTIATE_TEST_SUITE_P(
    Rows, TotalTimeoutTest,
    testing::Values(
        TotalRow{"the program's read of one byte", 1, 1, 0, 1},
        TotalRow{"the program's write time-out", 0, 65536, 50, 50},
        TotalRow{"a constant alone", 0, MAXDWORD, MAXDWORD, MAXDWORD},
        TotalRow{"a product just past 32 bits", 2, MAXDWORD, 0, 2 * std::int64_t{MAXDWORD}},
        TotalRow{"a product past 63 bits is held at the largest wait", MAXDWORD, MAXDWORD, 0,
                 kLongest},
        TotalRow{"every field at its largest is held too", MAXDWORD, MAXDWORD, MAXDWORD, kLongest},
        TotalRow{"a product just under 63 bits keeps its value", 0x7FFFFFFF, 0x7FFFFFFF, MAXDWORD,
                 std::int64_t{0x7FFFFFFF} * 0x7FFFFFFF + MAXDWORD}),
    [](const testing::TestParamInfo<TotalRow>& row) { return "row" + std::to_string(row.index); });

struct WaitRow {
  const char* what;
  COMMTIMEOUTS timeouts;
  DWORD toRead;
  std::int64_t atLeastMs;  // MsLeft(0) right after the start; -1: no limit
};

class ReadWaitExtremesTest : public testing::TestWithParam<WaitRow> {};

TEST_P(ReadWaitExtremesTest, AReadThatJustStartedMayStillWait) {
  const WaitRow& row = GetParam();
  const ReadWait wait(row.timeouts, row.toRead);
  if (row.atLeastMs < 0) {
    // Compared for equality, because -1 is a marker and not an amount: a lower bound of -1 would
    // also accept 0, which means no wait at all.
    EXPECT_EQ(wait.MsLeft(0), -1) << row.what;
  } else {
    // Only a lower bound, since some time may pass between the construction and this call. The
    // rows leave slack for it: 1000 ms under the large totals, and 900 asked of a constant of
    // 1000.
    EXPECT_GE(wait.MsLeft(0), row.atLeastMs) << row.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadWaitExtremesTest,
    testing::Values(
        WaitRow{"largest multiplier and count: a wait of ages, not none",
                {0, MAXDWORD, MAXDWORD, 0, 0},
                MAXDWORD,
                kLongest - 1000},
        WaitRow{"largest multiplier, one byte", {0, MAXDWORD, 0, 0, 0}, 1, MAXDWORD - 1000},
        WaitRow{"no total time-out waits without limit", {0, 0, 0, 0, 0}, MAXDWORD, -1},
        WaitRow{"the first byte or the constant", {MAXDWORD, MAXDWORD, 1000, 0, 0}, MAXDWORD, 900}),
    [](const testing::TestParamInfo<WaitRow>& row) { return "row" + std::to_string(row.index); });

}  // namespace
