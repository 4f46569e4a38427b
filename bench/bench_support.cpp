/*
 * Generates repeatable test data and reads CPU time, memory, context switches and system calls
 * from the thread clock and /proc. Nothing is kept between calls: the counters run from the start
 * of a thread or process, so a caller takes a reading before and after the work and subtracts. The
 * /proc readers build their paths through ProcPath, where pid 0 means the calling process.
 */
#include "bench/bench_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace bench {

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  // The seed is fixed so runs compare, and must not be zero: xor and shifts would keep a zero
  // state at zero forever.
  std::uint32_t x = 2463534242u;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    data[i] = static_cast<char>(x);
  }
  return data;
}

std::string TextPattern(std::size_t size) {
  std::string text;
  for (unsigned line = 0; text.size() < size; ++line) {
    text += "T=" + std::to_string(line * 37 % 100000) + " V=" + std::to_string(line * 7919 % 4096) +
            " OK\r\n";
  }
  // The loop stops at or past the size, so the last line may be cut anywhere, even inside its CR
  // LF.
  text.resize(size);
  return text;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

namespace {

std::string ProcPath(pid_t pid, const char* what) {
  return "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/" + what;
}

long StatusField(pid_t pid, const std::string& key) {
  std::ifstream in(ProcPath(pid, "status"));
  std::string line;
  while (std::getline(in, line)) {
    // Matches only at the start of the line; stol skips the padding and stops at the unit. A field
    // or process that isn't there gives 0.
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return 0;
}

}  // namespace

double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in(ProcPath(pid, "stat"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or ')', so fields are
  // counted from the last ')'. Two characters on begins field 3, the state.
  const std::size_t close = text.rfind(')');
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  // Both are in clock ticks: at 100 ticks a second, 150 user and 50 system ticks give 2.0 s.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ResidentKib(pid_t pid) { return StatusField(pid, "VmRSS"); }
long PeakResidentKib(pid_t pid) { return StatusField(pid, "VmHWM"); }

long long ContextSwitches(pid_t pid) {
  long long total = 0;
  const std::string tasks = ProcPath(pid, "task");
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/status");
    std::string line;
    while (std::getline(in, line)) {
      // Matching at position 0 keeps the two keys apart, since one ends with the other. A thread
      // that has exited is no longer listed, and its count leaves the total.
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        total += std::stoll(line.substr(line.find(':') + 1));
      }
    }
  }
  closedir(dir);
  return total;
}

ThreadsCost CostOfThreads(pid_t pid, const std::vector<pid_t>& leaveOut) {
  ThreadsCost cost;
  const std::string tasks = ProcPath(pid, "task");
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return cost;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const pid_t tid = static_cast<pid_t>(std::atol(entry->d_name));
    if (std::find(leaveOut.begin(), leaveOut.end(), tid) != leaveOut.end()) continue;
    std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
    long long runNs = 0;
    // The first number in schedstat is the time spent on the CPU in nanoseconds, finer than the
    // clock ticks ProcessCpuSeconds reads.
    if (schedstat >> runNs) cost.cpuSeconds += static_cast<double>(runNs) / 1e9;
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    std::string line, name;
    long long switches = 0;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        switches += std::stoll(line.substr(line.find(':') + 1));
      }
    }
    cost.wakeups += switches;
    // Threads with the same name share one entry.
    cost.wakeupsByName[name] += switches;
  }
  closedir(dir);
  return cost;
}

long long ReadSyscalls(pid_t pid) {
  std::ifstream in(ProcPath(pid, "io"));
  std::string key;
  long long value = 0;
  while (in >> key >> value) {
    if (key == "syscr:") return value;
  }
  return 0;
}

std::int64_t FileSize(const std::string& path) {
  struct stat info {};
  // -1 tells a missing file from an empty one, so callers can wait for a file to appear.
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  // Nearest rank, without interpolation: for 5 values and p = 50, ceil(2.5) - 1 = 2, the third
  // smallest.
  const std::size_t at = static_cast<std::size_t>(std::ceil(p / 100.0 * values.size())) - 1;
  return values[std::min(at, values.size() - 1)];
}

}  // namespace bench
