// One-byte ReadFile calls draining a pseudo-terminal that a thread feeds as fast as it can take,
// with the time-outs the engine sets. Prints bytes per second and read system calls per byte.
//
//   read_bench [megabytes]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "platform/win32/win32.h"
#include "tests/support/pseudo_terminal.h"

int main(int argc, char** argv) {
  const std::size_t total = static_cast<std::size_t>(argc > 1 ? std::atof(argv[1]) : 10) << 20;
  testing_support::PseudoTerminal pty;
  HANDLE port = CreateFileA(pty.slavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) return 1;
  DCB dcb{};
  GetCommState(port, &dcb);
  SetCommState(port, &dcb);
  COMMTIMEOUTS timeouts{1, 1, 0, 0, 0};
  SetCommTimeouts(port, &timeouts);

  const std::string data = bench::Pattern(total);
  std::thread feeder([&] { pty.Feed(std::string_view(data.data(), data.size())); });
  const long long readsBefore = bench::ReadSyscalls();
  const auto start = bench::Clock::now();
  std::string got;
  got.reserve(total);
  while (got.size() < total) {
    char byte;
    DWORD count = 0;
    if (!ReadFile(port, &byte, 1, &count, nullptr)) return 2;
    if (count == 1) got += byte;
  }
  const double seconds = bench::SecondsSince(start);
  const long long reads = bench::ReadSyscalls() - readsBefore;
  feeder.join();
  CloseHandle(port);
  std::printf("bytes                 %zu\n", total);
  std::printf("MB_per_s              %.2f\n", static_cast<double>(total) / seconds / 1e6);
  std::printf("read_syscalls_per_byte %.5f\n",
              static_cast<double>(reads) / static_cast<double>(total));
  std::printf("byte_exact            %s\n", got == data ? "yes" : "NO");
  return got == data ? 0 : 3;
}
