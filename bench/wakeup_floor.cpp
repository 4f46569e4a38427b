// The least a program can spend on the receive loop's idle pattern: wake for a 5 ms tick, wait
// 1 ms for a byte that does not come, sleep again. Nothing else is done, so its CPU share is the
// floor for any implementation of that pattern on this machine.
//
//   wakeup_floor [seconds]

#include <poll.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  const auto start = std::chrono::steady_clock::now();
  int cycles = 0;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
         seconds) {
    poll(nullptr, 0, 4);  // until the next 5 ms tick
    poll(nullptr, 0, 1);  // the one-byte read's 1 ms time-out
    ++cycles;
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("floor_idle_cpu_percent %.3f\n", 100.0 * cpu / elapsed);
  std::printf("floor_wakeups_per_s %.1f\n", 2.0 * cycles / elapsed);
  return 0;
}
