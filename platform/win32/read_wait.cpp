/*
 * Reckons how long a device read may go on waiting. The constructor sorts the time-outs into
 * special cases and one total limit; MsLeft then weighs that limit against the gap since the last
 * bytes. The reader has to call TookBytes after each arrival, or the gap is measured from the
 * start.
 */
#include "platform/win32/read_wait.h"

#include <poll.h>

#include <algorithm>
#include <limits>

namespace win32posix {

std::int64_t TotalTimeoutMs(DWORD multiplier, DWORD count, DWORD constant) {
  // At most (2^32 - 1) * 2^32 in 64 unsigned bits: no overflow before the clamp.
  const std::uint64_t total = static_cast<std::uint64_t>(multiplier) * count + constant;
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(total, std::numeric_limits<std::int64_t>::max()));
}

ReadWait::ReadWait(const COMMTIMEOUTS& timeouts, DWORD toRead)
    : timeouts_(timeouts),
      toRead_(toRead),
      returnAtOnce_(timeouts.ReadIntervalTimeout == MAXDWORD &&
                    timeouts.ReadTotalTimeoutMultiplier == 0 &&
                    timeouts.ReadTotalTimeoutConstant == 0),
      firstByteEnds_(timeouts.ReadIntervalTimeout == MAXDWORD &&
                     timeouts.ReadTotalTimeoutMultiplier == MAXDWORD &&
                     timeouts.ReadTotalTimeoutConstant != 0 &&
                     timeouts.ReadTotalTimeoutConstant != MAXDWORD),
      totalMs_(-1) {
  // Tested first, because here the MAXDWORD multiplier is a marker and must not be multiplied.
  // Otherwise 2 ms times 100 bytes plus 50 gives 250 ms.
  if (firstByteEnds_) {
    totalMs_ = timeouts.ReadTotalTimeoutConstant;
  } else if (timeouts.ReadTotalTimeoutMultiplier != 0 || timeouts.ReadTotalTimeoutConstant != 0) {
    totalMs_ = TotalTimeoutMs(timeouts.ReadTotalTimeoutMultiplier, toRead,
                              timeouts.ReadTotalTimeoutConstant);
  }
}

std::int64_t ReadWait::MsSince(Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - at).count();
}

std::int64_t ReadWait::MsLeft(DWORD got) const {
  if (returnAtOnce_) return 0;
  bool limited = false;
  std::int64_t waitMs = 0;
  if (totalMs_ >= 0) {
    limited = true;
    waitMs = totalMs_ - MsSince(start_);
  }
  // The interval runs after the first byte.
  const DWORD interval = timeouts_.ReadIntervalTimeout;
  if (interval != 0 && interval != MAXDWORD && got > 0) {
    const std::int64_t gapLeft = static_cast<std::int64_t>(interval) - MsSince(lastByte_);
    // The nearer limit wins: 80 ms of the total and 20 ms of the gap left give 20.
    waitMs = limited ? std::min(waitMs, gapLeft) : gapLeft;
    limited = true;
  }
  if (!limited) return -1;
  // A negative result would be taken for "no limit".
  return std::max<std::int64_t>(waitMs, 0);  // time is up: take only what is there now
}

bool WaitReadable(int fd, std::int64_t ms) {
  pollfd wait{fd, POLLIN, 0};
  // The cap fits poll's int and lets -1 through as an endless wait. Only a time-out gives false; a
  // hang-up or a poll error gives true, so true does not promise a byte.
  return poll(&wait, 1, static_cast<int>(std::min<std::int64_t>(ms, 1 << 30))) != 0;
}

}  // namespace win32posix
