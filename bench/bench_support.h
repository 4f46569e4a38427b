#pragma once
// Pieces the benchmarks share: a raw pseudo-terminal, a feeder, clocks and process counters.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);

// A pseudo-terminal pair in raw mode; the program under test opens slavePath().
class Pty {
 public:
  Pty();
  ~Pty();
  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }
  // Writes all of `data` to the master, waiting while the device side is full.
  void WriteAll(const char* data, std::size_t size);

 private:
  int master_ = -1;
  int keeper_ = -1;
  std::string slavePath_;
};

// A repeatable byte pattern that holds every byte value.
std::string Pattern(std::size_t size);
// A repeatable pattern of printable lines, as a device's log or protocol output looks.
std::string TextPattern(std::size_t size);

// CPU seconds of the calling thread, and of a whole process by pid.
double ThreadCpuSeconds();
double ProcessCpuSeconds(pid_t pid);
// Resident memory in KiB now, and the peak, of a process by pid (0: this process).
long ResidentKib(pid_t pid = 0);
long PeakResidentKib(pid_t pid = 0);
// Context switches (voluntary + involuntary) of a process's threads: a count of its wake-ups.
long long ContextSwitches(pid_t pid = 0);
// Read system calls made so far by the process.
long long ReadSyscalls(pid_t pid = 0);

std::int64_t FileSize(const std::string& path);
std::string ReadWhole(const std::string& path);

// The p-th percentile (0..100) of the values, in place.
double Percentile(std::vector<double>& values, double p);

}  // namespace bench
