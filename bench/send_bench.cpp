// Sending a file through a pseudo-terminal that a thread drains as fast as it can, by vovaredu
// (the main window's "Send a line" with "*file", on the offscreen platform) or by
// `cat file > tty`.
//
//   send_bench vovaredu|cat MEGABYTES
//
// Prints "key value" lines: seconds from the start of the send until the device holds the last
// byte, MB_s, cpu_s (the sender's CPU: vovaredu's GUI thread, or the cat process) and
// byte_exact. bench/run prints medians.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "engine/settings.h"
#include "platform/forms/application.h"
#include "platform/rtl/params.h"
#include "tests/support/pseudo_terminal.h"
#include "windows/Unit1.h"

namespace {

using bench::Clock;

// Reads the device side until `size` bytes came or nothing came for 10 s, checking each byte
// against the pattern. Keeps no copy.
struct Drain {
  std::size_t got = 0;
  bool exact = true;
  Clock::time_point lastByte;

  void Run(int fd, const std::string& expected) {
    std::string buffer(1 << 16, '\0');
    while (got < expected.size()) {
      const ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n > 0) {
        exact = exact && expected.compare(got, static_cast<std::size_t>(n), buffer, 0,
                                          static_cast<std::size_t>(n)) == 0;
        got += static_cast<std::size_t>(n);
        lastByte = Clock::now();
        continue;
      }
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 10000) == 0) return;
    }
  }
};

void Report(double seconds, double megabytes, double cpu, const Drain& drain, std::size_t size) {
  std::printf("seconds %.3f\n", seconds);
  std::printf("MB_s %.1f\n", megabytes / seconds);
  std::printf("cpu_s %.3f\n", cpu);
  std::printf("byte_exact %d\n", drain.exact && drain.got == size ? 1 : 0);
}

void SendWithVovaredu(int& argc, char** argv, testing_support::PseudoTerminal& pty,
                      const std::string& data, double megabytes) {
  forms::TApplication app(argc, argv);
  symlink(pty.slavePath().c_str(), "COM1");
  rtl::SetCommandLineArguments({});
  app.CreateForm(Form1);
  Form1->Show();
  Form1->Button1->Click();  // Start
  forms::Application->ProcessMessages();
  Drain drain;
  std::thread device([&] { drain.Run(pty.masterFd(), data); });
  Form1->Edit1->SetText("*send.bin");
  const double cpuBefore = bench::ThreadCpuSeconds();
  const auto start = Clock::now();
  Form1->Button3->Click();  // Send a line
  const double cpu = bench::ThreadCpuSeconds() - cpuBefore;
  device.join();
  if (Form1->Label2->Caption() != "Line sent") {
    std::fprintf(stderr, "send ended with: %s\n", Form1->Label2->Caption().c_str());
  }
  const double seconds = std::chrono::duration<double>(drain.lastByte - start).count();
  Report(seconds, megabytes, cpu, drain, data.size());
}

void SendWithCat(testing_support::PseudoTerminal& pty, const std::string& data, double megabytes) {
  Drain drain;
  std::thread device([&] { drain.Run(pty.masterFd(), data); });
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int tty = open(pty.slavePath().c_str(), O_WRONLY | O_NOCTTY);
    if (tty < 0 || dup2(tty, STDOUT_FILENO) < 0) _exit(126);
    execlp("cat", "cat", "send.bin", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  device.join();
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const double seconds = std::chrono::duration<double>(drain.lastByte - start).count();
  Report(seconds, megabytes, cpu, drain, data.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s vovaredu|cat MEGABYTES\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const double megabytes = std::atof(argv[2]);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string folder = (std::filesystem::temp_directory_path() / "vovaredu-bench-XXXXXX").string();
  if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) return 1;

  const std::string data = bench::Pattern(static_cast<std::size_t>(megabytes * 1e6));
  {
    FILE* file = std::fopen("send.bin", "wb");
    if (!file || std::fwrite(data.data(), 1, data.size(), file) != data.size()) return 1;
    std::fclose(file);
  }
  testing_support::PseudoTerminal pty;
  if (program == "cat") {
    SendWithCat(pty, data, megabytes);
  } else {
    SendWithVovaredu(argc, argv, pty, data, megabytes);
  }
  std::fflush(stdout);
  std::filesystem::remove_all(folder);
  _exit(0);  // skip tearing the window down: nothing more to measure
}
