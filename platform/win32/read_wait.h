#pragma once
// How long a ReadFile of a device waits under its COMMTIMEOUTS, for every device that reads
// with them (ttys, ports on other machines): the same rules, reckoned in one place.

#include <chrono>
#include <cstdint>

#include "platform/win32/win32.h"

namespace win32posix {

// Multiplier times count plus constant, in ms, as COMMTIMEOUTS reckon a read's or a write's total
// time-out. Two DWORDs multiply past what a signed 64-bit number holds, so the sum is held at
// its largest value instead: absurd time-outs mean a long wait, never a negative one (which
// would read as "no time-out" or "none left").
std::int64_t TotalTimeoutMs(DWORD multiplier, DWORD count, DWORD constant);

class ReadWait {
 public:
  // A read of `toRead` bytes that starts now.
  ReadWait(const COMMTIMEOUTS& timeouts, DWORD toRead);
  // Bytes were taken just now: the interval time-out runs from here.
  void TookBytes() { lastByte_ = Clock::now(); }
  // Whether a read that holds `got` bytes is done without waiting any longer.
  bool Done(DWORD got) const { return got == toRead_ || (firstByteEnds_ && got > 0); }
  // How long it may still wait for the device with `got` bytes taken: -1 with no limit (until a
  // byte comes), 0 when it may only take what is there now.
  std::int64_t MsLeft(DWORD got) const;

 private:
  using Clock = std::chrono::steady_clock;
  static std::int64_t MsSince(Clock::time_point at);
  COMMTIMEOUTS timeouts_;
  DWORD toRead_;
  bool returnAtOnce_;     // MAXDWORD, 0, 0: what is there, at once
  bool firstByteEnds_;    // MAXDWORD, MAXDWORD, N: the first bytes, or N ms with none
  std::int64_t totalMs_;  // the whole read's limit, or -1
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastByte_ = start_;
};

// Waits up to `ms` (-1: no limit) for `fd` to become readable or to hang up. False when the time
// ran out with nothing to read.
bool WaitReadable(int fd, std::int64_t ms);

}  // namespace win32posix
