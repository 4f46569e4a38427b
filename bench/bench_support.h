#pragma once
// Pieces the benchmarks share: byte patterns, clocks and process counters. The device is the
// tests' pseudo-terminal (tests/support/pseudo_terminal.h).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);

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
// What a process's threads have cost so far, but for the threads in `leaveOut` (a benchmark's
// own feeding and watching threads in this process): CPU seconds, to the nanosecond, and
// wake-ups (voluntary and involuntary context switches), from /proc/<pid>/task/*.
struct ThreadsCost {
  double cpuSeconds = 0;
  long long wakeups = 0;
  std::map<std::string, long long> wakeupsByName;  // by the threads' names (comm)
};
ThreadsCost CostOfThreads(pid_t pid, const std::vector<pid_t>& leaveOut);

// Read system calls made so far by the process.
long long ReadSyscalls(pid_t pid = 0);

std::int64_t FileSize(const std::string& path);
std::string ReadWhole(const std::string& path);

// The p-th percentile (0..100) of the values, in place.
double Percentile(std::vector<double>& values, double p);

}  // namespace bench
