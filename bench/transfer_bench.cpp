// A YMODEM transfer of one file over one pseudo-terminal pair, against lrzsz on the master:
// vovaredu sending ("*file" with YMODEM chosen, in its own window on the offscreen platform)
// to `rb`, vovaredu receiving ("Receive files...") from `sb`, or `sb` on the slave to `rb` on
// the master, the rate both ends of the protocol allow without vovaredu.
//
//   transfer_bench vovaredu-send|vovaredu-receive|lrzsz MEGABYTES
//
// Prints "key value" lines: seconds from the start until both ends are done, MB_s (MiB of the
// file per second), cpu_s (vovaredu's GUI thread; the two lrzsz processes for lrzsz), retries
// (vovaredu's count) and byte_exact. bench/run prints medians.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/rtl/params.h"
#include "windows/Unit1.h"

namespace {

using bench::Clock;

// The pair: the slave is the port vovaredu opens (COM1) or sb's; the master is lrzsz's.
struct Pair {
  int master = -1;
  int slave = -1;
  std::string slavePath;
  Pair() {
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::exit(1);
    slavePath = name;
  }
};

// Runs `argv` in `folder` with stdin and stdout on `fd`; returns its pid.
pid_t Spawn(int fd, const std::vector<std::string>& argv, const std::string& folder) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

double ChildrenCpu(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Report(double seconds, double megabytes, double cpu, int retries, bool exact) {
  std::printf("seconds %.3f\n", seconds);
  std::printf("MB_s %.3f\n", megabytes / seconds);
  std::printf("cpu_s %.3f\n", cpu);
  std::printf("retries %d\n", retries);
  std::printf("byte_exact %d\n", exact ? 1 : 0);
}

// The number before " retries" in the pane's last line.
int RetriesTold() {
  const int count = Form1->Memo1->Lines().Count();
  if (count == 0) return -1;
  const std::string line = Form1->Memo1->Lines()[count - 1];
  const std::size_t end = line.rfind(" retries");
  const std::size_t start = line.rfind(", ", end);
  if (end == std::string::npos || start == std::string::npos) return -1;
  return std::atoi(line.c_str() + start + 2);
}

void WithVovaredu(int& argc, char** argv, bool sending, const std::string& data, double mb) {
  Pair pair;
  forms::TApplication app(argc, argv);
  symlink(pair.slavePath.c_str(), "COM1");
  rtl::SetCommandLineArguments({});
  app.CreateForm(Form1);
  Form1->Show();
  Terminal& t = Form1->Engine();
  t.UserOptions.ReceiveFolder = "in";
  Form1->Button1->Click();  // Start
  forms::Application->ProcessMessages();
  pid_t peer = -1;
  double cpuBefore = 0;
  Clock::time_point start;
  bool peerEnded = false;
  rusage usage{};
  QTimer::singleShot(0, [&] {
    cpuBefore = bench::ThreadCpuSeconds();
    start = Clock::now();
    if (sending) {
      // The send waits for rb's first C.
      t.SetSendFilesAs(FileSending::Ymodem);
      Form1->Edit1->SetText("*out/file.bin");
      Form1->Button3->Click();
      peer = Spawn(pair.master, {"rb", "-q"}, "in");
    } else {
      // sb waits for our first C.
      peer = Spawn(pair.master, {"sb", "-q", "file.bin"}, "out");
      t.ReceiveFiles();
    }
  });
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!peerEnded && peer > 0) {
      int status = 0;
      peerEnded = wait4(peer, &status, WNOHANG, &usage) == peer;
    }
    if (peerEnded && !t.TransferRunning()) Form1->Close();
  });
  watch.start();
  app.Run();
  const double seconds = bench::SecondsSince(start);
  const double cpu = bench::ThreadCpuSeconds() - cpuBefore;
  Report(seconds, mb, cpu, RetriesTold(), bench::ReadWhole("in/file.bin") == data);
}

// sb and rb each empty their input right after writing an answer: on a pseudo-terminal the
// other's next block can arrive first and is lost, and the transfer waits out a time-out. A run
// that has not ended in 120 s is stopped and told as stalled.
void WithLrzsz(const std::string& data, double mb) {
  Pair pair;
  const auto start = Clock::now();
  const pid_t sender = Spawn(pair.slave, {"sb", "-q", "file.bin"}, "out");
  const pid_t receiver = Spawn(pair.master, {"rb", "-q"}, "in");
  double cpu = 0;
  int left = 2;
  while (left > 0) {
    int status = 0;
    rusage usage{};
    const pid_t ended = wait4(-1, &status, WNOHANG, &usage);
    if (ended == sender || ended == receiver) {
      cpu += ChildrenCpu(usage);
      --left;
      continue;
    }
    if (bench::SecondsSince(start) > 120) {
      kill(sender, SIGKILL);
      kill(receiver, SIGKILL);
      waitpid(sender, nullptr, 0);
      waitpid(receiver, nullptr, 0);
      std::printf("stalled 1\n");
      return;
    }
    usleep(1000);
  }
  Report(bench::SecondsSince(start), mb, cpu, 0, bench::ReadWhole("in/file.bin") == data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s vovaredu-send|vovaredu-receive|lrzsz MEGABYTES\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const double megabytes = std::atof(argv[2]);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string folder = (std::filesystem::temp_directory_path() / "vovaredu-bench-XXXXXX").string();
  if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) return 1;
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);  // the user's own options stay out of it
  std::filesystem::create_directory("in");
  std::filesystem::create_directory("out");

  // Random bytes: a file of firmware compresses no better.
  std::string data(static_cast<std::size_t>(megabytes * 1024 * 1024), '\0');
  std::mt19937 random(37);
  for (char& c : data) c = static_cast<char>(random());
  {
    FILE* file = std::fopen("out/file.bin", "wb");
    if (!file || std::fwrite(data.data(), 1, data.size(), file) != data.size()) return 1;
    std::fclose(file);
  }
  if (program == "lrzsz") {
    WithLrzsz(data, megabytes);
  } else {
    WithVovaredu(argc, argv, program == "vovaredu-send", data, megabytes);
  }
  std::fflush(stdout);
  std::filesystem::remove_all(folder);
  _exit(0);  // skip tearing the window down: nothing more to measure
}
