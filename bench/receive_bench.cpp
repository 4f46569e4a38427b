// The receive path measured end to end, for vovaredu (engine, TForm1 and the capture file, on
// the offscreen platform) or for picocom on the same kind of feed.
//
//   receive_bench PROGRAM throughput MEGABYTES   lossless MB/s and CPU s per MB
//   receive_bench PROGRAM lines MEGABYTES        the same for short printable lines
//   receive_bench PROGRAM framing SECONDS        64-byte bursts every 20 ms
//   receive_bench PROGRAM idle SECONDS           CPU and wake-ups with no traffic
//   receive_bench PROGRAM soak SECONDS           full speed: peak memory and growth
//   receive_bench PROGRAM modbus MEGABYTES       throughput of back-to-back Modbus RTU frames
//
// PROGRAM is vovaredu, vovaredu-all (every packet shown in the pane, never a count line),
// vovaredu-rules[-warm] (20 regular-expression rules on received lines, which tell the few lines
// they match on the action line; -warm: the fonts' fallback looked up first, see WarmFontFallback),
// vovaredu-modbus (decoding Modbus RTU frames), picocom, picocom-xterm (picocom inside xterm,
// both counted; needs DISPLAY), cat (on the device set raw), or blocks (no terminal: a thread
// that reads 64 KiB blocks and appends them to a file, the pseudo-terminal's own limit).
//
// Prints "key value" lines. bench/run runs both programs several times and prints medians.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/fault_rules.h"
#include "engine/automation.h"
#include "engine/checksums.h"
#include "engine/decode_frames.h"
#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/control.h"
#include "platform/rtl/params.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/serial_servers.h"
#include "windows/Unit1.h"

namespace {

using bench::Clock;

// The program under test, reading the pseudo-terminal and capturing to a file.
class Target {
 public:
  virtual ~Target() = default;
  virtual void Start(const std::string& device) = 0;
  virtual void Stop() = 0;
  // Lets the program work until `done` or `seconds` passed, checking every `checkMs`.
  virtual void RunUntil(const std::function<bool()>& done, double seconds, int checkMs) = 0;
  // Another window takes the focus, as when the user works elsewhere (vovaredu only).
  virtual void Background() {}
  // The longest the window left its messages waiting during the last RunUntil, in ms beyond
  // the check interval; negative when the program has no window in this process.
  virtual double LongestWaitMs() { return -1; }
  virtual double CpuSeconds() = 0;
  virtual long long Wakeups() = 0;
  // CPU and wake-ups of all the program's threads, but for the benchmark's own `leaveOut`.
  virtual bench::ThreadsCost Cost(const std::vector<pid_t>& leaveOut) = 0;
  virtual long Resident() = 0;
  virtual long PeakResident() = 0;
  std::string capture;
};

// The first character of a script that no installed font covers costs Qt a look through every
// font (30-50 ms here, once per script and run). Random bytes hold many such scripts, so the
// window's longest wait is that look's; measured with the look done before, the wait is the
// program's own.
void WarmFontFallback(const QFont& font) {
  std::vector<bool> seen(QChar::ScriptCount);
  QString sample;
  for (char32_t c = 0xA0; c < 0x30000; ++c) {
    const QChar::Script script = QChar::script(c);
    if (seen[script] || !QChar::isPrint(c)) continue;
    seen[script] = true;
    sample += QString::fromUcs4(&c, 1);
  }
  for (const bool bold : {false, true}) {
    QFont face = font;
    face.setBold(bold);
    const QFontMetricsF metrics(face);
    for (const QChar c : sample) metrics.horizontalAdvance(c);
    QImage image(16, 16, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(face);
    for (qsizetype i = 0; i < sample.size(); ++i)
      painter.drawText(QPointF(0, 12), sample.mid(i, 1));
  }
}

class Vovaredu : public Target {
 public:
  // `portName`: the port to start on instead of the device (a port on another machine).
  // `warmFonts`: the font fallback of every script is looked up before the run (see
  // WarmFontFallback).
  // `rules`: 20 regular-expression rules on, as a user watching for faults keeps them.
  Vovaredu(int& argc, char** argv, bool allPackets, std::string portName = "",
           bool warmFonts = false, bool rules = false, Decoding decoding = Decoding::None)
      : app_(argc, argv),
        allPackets_(allPackets),
        portName_(std::move(portName)),
        warmFonts_(warmFonts),
        rules_(rules),
        decoding_(decoding) {
    capture = "IO/RECEIVED.DAT";
  }
  void Start(const std::string& device) override {
    symlink(device.c_str(), "COM1");
    rtl::SetCommandLineArguments({});
    app_.CreateForm(Form1);
    Terminal& engine = Form1->Engine();
    engine.Settings.WriteAllReceived = true;
    if (!portName_.empty()) engine.Settings.PortName = portName_;
    engine.UserOptions.AllPackets = allPackets_;
    if (rules_) engine.Automate().SetRules(bench::FaultRules());
    if (decoding_ != Decoding::None) engine.SetDecoding(decoding_, '\n');
    if (warmFonts_)
      WarmFontFallback(static_cast<const forms::TControl*>(Form1->Memo1)->Widget()->font());
    Form1->Show();
    Form1->Button1->Click();
    // A port on another machine opens from the event loop.
    RunUntil([] { return !Form1->Engine().Opening(); }, 10, 1);
  }
  void Stop() override { Form1->Button2->Click(); }
  void RunUntil(const std::function<bool()>& done, double seconds, int checkMs) override {
    QEventLoop loop;
    const auto start = Clock::now();
    auto last = start;
    longestWaitMs_ = 0;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    // The check is a message like any other: how late it comes is how long the window waits.
    QObject::connect(&check, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      const double late = std::chrono::duration<double, std::milli>(now - last).count() - checkMs;
      longestWaitMs_ = std::max(longestWaitMs_, late);
      last = now;
      if (done() || bench::SecondsSince(start) >= seconds) loop.quit();
    });
    check.start(checkMs);
    loop.exec();
  }
  void Background() override {
    other_ = std::make_unique<QWidget>();
    other_->resize(200, 100);
    other_->show();
    other_->activateWindow();
    RunUntil([] { return false; }, 0.2, 100);
  }
  double LongestWaitMs() override { return longestWaitMs_; }
  double CpuSeconds() override { return bench::ThreadCpuSeconds(); }  // the GUI thread
  long long Wakeups() override { return bench::ContextSwitches(); }
  bench::ThreadsCost Cost(const std::vector<pid_t>& leaveOut) override {
    return bench::CostOfThreads(0, leaveOut);
  }
  long Resident() override { return bench::ResidentKib(); }
  long PeakResident() override { return bench::PeakResidentKib(); }

 private:
  forms::TApplication app_;
  std::unique_ptr<QWidget> other_;
  double longestWaitMs_ = 0;
  bool allPackets_;
  std::string portName_;
  bool warmFonts_;
  bool rules_ = false;
  Decoding decoding_ = Decoding::None;
};

// Another program in processes of its own: picocom on a terminal the benchmark drains, picocom
// inside xterm (both processes counted: a terminal program pays for its terminal too), or cat
// on the device set raw (the rate a plain copy reaches on the same pseudo-terminal).
class ChildProgram : public Target {
 public:
  enum class Kind { Picocom, PicocomInXterm, Cat };
  explicit ChildProgram(Kind kind) : kind_(kind) {
    capture = kind == Kind::Cat ? "cat.dat" : "picocom.log";
  }
  ~ChildProgram() override { Stop(); }
  void Start(const std::string& device) override {
    if (kind_ == Kind::Picocom) {
      int terminal = -1;
      pid_ = forkpty(&terminal, nullptr, nullptr, nullptr);
      if (pid_ == 0) ExecPicocom(device);
      terminal_ = terminal;
      // picocom echoes what it receives to its terminal: drain it so it never waits on us.
      drain_ = std::thread([this] {
        char buffer[65536];
        while (read(terminal_, buffer, sizeof buffer) > 0) {
        }
      });
    } else {
      pid_ = fork();
      if (pid_ == 0) {
        setpgid(0, 0);
        if (kind_ == Kind::Cat) ExecCat(device);
        execlp("xterm", "xterm", "-geometry", "80x24", "-e", "picocom", "--quiet", "--noreset",
               "--baud", "115200", "--logfile", capture.c_str(), device.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
      }
    }
    for (int i = 0; i < 2500 && bench::FileSize(capture) < 0; ++i) usleep(2000);
    usleep(100000);  // let it configure the port
  }
  void Stop() override {
    if (pid_ <= 0) return;
    for (const pid_t pid : Processes()) kill(pid, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (terminal_ >= 0) close(terminal_);
    if (drain_.joinable()) drain_.join();
  }
  void RunUntil(const std::function<bool()>& done, double seconds, int checkMs) override {
    const auto start = Clock::now();
    while (!done() && bench::SecondsSince(start) < seconds) usleep(checkMs * 1000);
  }
  double CpuSeconds() override {
    double sum = 0;
    for (const pid_t pid : Processes()) sum += bench::ProcessCpuSeconds(pid);
    return sum;
  }
  long long Wakeups() override {
    long long sum = 0;
    for (const pid_t pid : Processes()) sum += bench::ContextSwitches(pid);
    return sum;
  }
  bench::ThreadsCost Cost(const std::vector<pid_t>&) override {
    bench::ThreadsCost sum;
    for (const pid_t pid : Processes()) {
      const bench::ThreadsCost one = bench::CostOfThreads(pid, {});
      sum.cpuSeconds += one.cpuSeconds;
      sum.wakeups += one.wakeups;
      for (const auto& [name, count] : one.wakeupsByName) sum.wakeupsByName[name] += count;
    }
    return sum;
  }
  long Resident() override {
    long sum = 0;
    for (const pid_t pid : Processes()) sum += bench::ResidentKib(pid);
    return sum;
  }
  long PeakResident() override {
    long sum = 0;
    for (const pid_t pid : Processes()) sum += bench::PeakResidentKib(pid);
    return sum;
  }

 private:
  [[noreturn]] void ExecPicocom(const std::string& device) {
    execlp("picocom", "picocom", "--quiet", "--noreset", "--baud", "115200", "--logfile",
           capture.c_str(), device.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  [[noreturn]] void ExecCat(const std::string& device) {
    const int in = open(device.c_str(), O_RDONLY | O_NOCTTY);
    termios raw{};
    if (in < 0 || tcgetattr(in, &raw) != 0) _exit(127);
    cfmakeraw(&raw);
    tcsetattr(in, TCSANOW, &raw);
    const int out = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(127);
    execlp("cat", "cat", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The program's processes: the one started, and for xterm the picocom it runs.
  std::vector<pid_t> Processes() {
    std::vector<pid_t> pids{pid_};
    if (kind_ != Kind::PicocomInXterm) return pids;
    const std::string children = bench::ReadWhole("/proc/" + std::to_string(pid_) + "/task/" +
                                                  std::to_string(pid_) + "/children");
    const long child = std::atol(children.c_str());  // the first: xterm starts one
    if (child > 0) pids.push_back(static_cast<pid_t>(child));
    return pids;
  }

  Kind kind_;
  pid_t pid_ = -1;
  int terminal_ = -1;
  std::thread drain_;
};

// Not a terminal: the pseudo-terminal's own limit on this machine. A thread reads the device
// in blocks of 64 KiB and appends each block to the capture file, as fast as the kernel allows.
class BlockReader : public Target {
 public:
  BlockReader() { capture = "blocks.dat"; }
  ~BlockReader() override { Stop(); }
  void Start(const std::string& device) override {
    device_ = open(device.c_str(), O_RDONLY | O_NOCTTY);
    out_ = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    reader_ = std::thread([this] {
      std::vector<char> block(65536);
      while (!stopping_) {
        pollfd readable{device_, POLLIN, 0};
        if (poll(&readable, 1, 100) == 0) continue;
        const ssize_t got = read(device_, block.data(), block.size());
        if (got <= 0) break;
        if (write(out_, block.data(), static_cast<std::size_t>(got)) != got) break;
        cpuSeconds_ = bench::ThreadCpuSeconds();
      }
    });
  }
  void Stop() override {
    if (!reader_.joinable()) return;
    stopping_ = true;
    reader_.join();
    close(device_);
    close(out_);
  }
  void RunUntil(const std::function<bool()>& done, double seconds, int checkMs) override {
    const auto start = Clock::now();
    while (!done() && bench::SecondsSince(start) < seconds) usleep(checkMs * 1000);
  }
  double CpuSeconds() override { return cpuSeconds_; }
  long long Wakeups() override { return bench::ContextSwitches(); }
  bench::ThreadsCost Cost(const std::vector<pid_t>&) override { return {cpuSeconds_, 0}; }
  long Resident() override { return bench::ResidentKib(); }
  long PeakResident() override { return bench::PeakResidentKib(); }

 private:
  int device_ = -1;
  int out_ = -1;
  std::thread reader_;
  std::atomic<bool> stopping_{false};
  std::atomic<double> cpuSeconds_{0};
};

// Back-to-back Modbus RTU frames, requests and their replies, about `size` bytes.
std::string ModbusStream(std::size_t size) {
  auto frame = [](std::string bytes) {
    const std::uint16_t crc = Crc16Modbus(bytes);
    return bytes + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8);
  };
  std::string data;
  data.reserve(size + 64);
  for (unsigned i = 0; data.size() < size; ++i) {
    const char unit = static_cast<char>(1 + i % 247), start = static_cast<char>(i & 0xFF);
    data += frame({unit, '\x03', '\x00', start, '\x00', '\x04'});
    data += frame(
        {unit, '\x03', '\x08', '\x00', '\x01', '\x00', '\x02', '\x00', '\x03', '\x00', start});
  }
  return data;
}

// What a throughput run feeds: random bytes, short printable lines (bench::TextPattern) or
// Modbus RTU frames.
enum class Feed { Random, Text, Modbus };

void Throughput(Target& target, testing_support::PseudoTerminal& pty, double megabytes,
                Feed feed = Feed::Random) {
  const auto size = static_cast<std::size_t>(megabytes * 1e6);
  const std::string data = feed == Feed::Text     ? bench::TextPattern(size)
                           : feed == Feed::Modbus ? ModbusStream(size)
                                                  : bench::Pattern(size);
  target.Start(pty.slavePath());
  const double cpuBefore = target.CpuSeconds();
  const auto start = Clock::now();
  std::thread feeder([&] { pty.Feed(std::string_view(data.data(), data.size())); });
  target.RunUntil(
      [&] { return bench::FileSize(target.capture) >= static_cast<std::int64_t>(data.size()); },
      600, 5);
  const double seconds = bench::SecondsSince(start);
  const double cpu = target.CpuSeconds() - cpuBefore;
  feeder.join();
  target.Stop();
  const bool exact = bench::ReadWhole(target.capture) == data;
  std::printf("throughput_MB_s %.3f\n", megabytes / seconds);
  std::printf("cpu_s_per_MB %.4f\n", cpu / megabytes);
  std::printf("byte_exact %d\n", exact ? 1 : 0);
  if (target.LongestWaitMs() >= 0) std::printf("window_wait_max_ms %.2f\n", target.LongestWaitMs());
}

void Framing(Target& target, testing_support::PseudoTerminal& pty, double seconds) {
  constexpr std::size_t kBurst = 64;
  const int bursts = static_cast<int>(seconds * 1000 / 20);
  // Printable lines, as devices that send bursts mostly send: the panes show them as text.
  const std::string data = bench::TextPattern(kBurst * static_cast<std::size_t>(bursts));
  std::vector<Clock::time_point> sentAt(static_cast<std::size_t>(bursts));
  std::vector<double> latencyMs;
  std::atomic<int> sent{0};
  std::atomic<bool> watching{true};
  int appends = 0;
  // The cost of the program's threads over the bursts: taken by the feeder before the first
  // burst and by the monitor once the last burst is captured, leaving both of them out.
  std::atomic<pid_t> feederTid{0}, monitorTid{0};
  bench::ThreadsCost costBefore, costAfter;
  Clock::time_point costStart, costEnd;
  auto benchThreads = [&] { return std::vector<pid_t>{feederTid.load(), monitorTid.load()}; };
  target.Start(pty.slavePath());
  target.RunUntil([] { return false; }, 0.5, 500);  // the window is up and painted
  const std::string folder = std::filesystem::path(target.capture).parent_path().string();
  const std::string name = std::filesystem::path(target.capture).filename().string();
  const int watch = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(watch, folder.empty() ? "." : folder.c_str(), IN_MODIFY);
  std::thread monitor([&] {
    monitorTid = gettid();
    std::int64_t seen = std::max<std::int64_t>(bench::FileSize(target.capture), 0);
    std::size_t next = 0;
    alignas(inotify_event) char events[4096];
    while (watching) {
      const ssize_t n = read(watch, events, sizeof events);
      if (n <= 0) {
        usleep(100);
        continue;
      }
      const auto now = Clock::now();
      // Every write to the capture is one IN_MODIFY event: vovaredu writes once per packet.
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if ((event->mask & IN_MODIFY) && event->len > 0 && name == event->name) ++appends;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      const std::int64_t size = bench::FileSize(target.capture);
      if (size <= seen) continue;
      seen = size;
      while (next < static_cast<std::size_t>(sent) &&
             static_cast<std::int64_t>((next + 1) * kBurst) <= size) {
        latencyMs.push_back(std::chrono::duration<double, std::milli>(now - sentAt[next]).count());
        ++next;
        if (next == static_cast<std::size_t>(bursts)) {
          costAfter = target.Cost(benchThreads());
          costEnd = Clock::now();
        }
      }
    }
  });
  std::thread feeder([&] {
    // Every 20 ms, each burst shifted by up to 5 ms so that it meets the poll timer at every
    // phase rather than always at the same one.
    feederTid = gettid();
    while (monitorTid == 0) usleep(100);
    costBefore = target.Cost(benchThreads());
    costStart = Clock::now();
    const auto start = Clock::now();
    unsigned seed = 12345;
    for (int k = 0; k < bursts; ++k) {
      seed = seed * 1103515245u + 12345u;
      const auto jitter = std::chrono::microseconds((seed >> 8) % 5000);
      std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * k) + jitter);
      pty.Feed(std::string_view(data.data() + kBurst * static_cast<std::size_t>(k), kBurst));
      sentAt[static_cast<std::size_t>(k)] = Clock::now();
      ++sent;
    }
  });
  // A slow check: the window's own wake-ups are measured meanwhile.
  target.RunUntil(
      [&] { return bench::FileSize(target.capture) >= static_cast<std::int64_t>(data.size()); },
      seconds + 10, 250);
  feeder.join();
  usleep(50000);
  watching = false;
  monitor.join();
  close(watch);
  target.Stop();
  std::printf("bursts %d\n", bursts);
  std::printf("appends %d\n", appends);
  std::printf("byte_exact %d\n", bench::ReadWhole(target.capture) == data ? 1 : 0);
  std::printf("latency_p50_ms %.2f\n", bench::Percentile(latencyMs, 50));
  std::printf("latency_p95_ms %.2f\n", bench::Percentile(latencyMs, 95));
  const double costSeconds = std::chrono::duration<double>(costEnd - costStart).count();
  if (costSeconds > 0) {
    std::printf("burst_cpu_percent %.2f\n",
                100.0 * (costAfter.cpuSeconds - costBefore.cpuSeconds) / costSeconds);
    std::printf("burst_wakeups_per_s %.1f\n",
                static_cast<double>(costAfter.wakeups - costBefore.wakeups) / costSeconds);
    // Where they come from, by thread name (stderr: bench/run keeps to the table).
    for (const auto& [name, after] : costAfter.wakeupsByName) {
      const long long before = costBefore.wakeupsByName[name];
      std::fprintf(stderr, "burst_wakeups_per_s of %s: %.1f\n", name.c_str(),
                   static_cast<double>(after - before) / costSeconds);
    }
  }
}

void Idle(Target& target, testing_support::PseudoTerminal& pty, double seconds) {
  target.Start(pty.slavePath());
  // A terminal left open all day sits behind the user's other windows; a focused edit line's
  // blinking cursor would wake any window.
  target.Background();
  target.RunUntil([] { return false; }, 1.0, 1000);
  // The counters are read outside the CPU window: reading them costs this thread more than the
  // idle program does.
  const long long wakeupsBefore = target.Wakeups();
  const double cpuBefore = target.CpuSeconds();
  const auto start = Clock::now();
  target.RunUntil([] { return false; }, seconds, static_cast<int>(seconds * 1000));
  const double cpu = target.CpuSeconds() - cpuBefore;
  const double elapsed = bench::SecondsSince(start);
  const long long wakeups = target.Wakeups() - wakeupsBefore;
  std::printf("idle_cpu_percent %.3f\n", 100.0 * cpu / elapsed);
  std::printf("wakeups_per_s %.1f\n", static_cast<double>(wakeups) / elapsed);
  target.Stop();
}

void Soak(Target& target, testing_support::PseudoTerminal& pty, double seconds) {
  const std::string block = bench::Pattern(1 << 20);
  std::atomic<bool> feeding{true};
  std::atomic<bool> fed{false};
  std::atomic<std::int64_t> written{0};
  target.Start(pty.slavePath());
  std::thread feeder([&] {
    while (feeding) {
      pty.Feed(std::string_view(block.data(), block.size()));
      written += static_cast<std::int64_t>(block.size());
    }
    fed = true;
  });
  // vovaredu's receive loop keeps reading while bytes keep coming and lets timers run between
  // its reads, so every step of the run is taken from this one check.
  const auto start = Clock::now();
  const double cpuBefore = target.CpuSeconds();
  long early = 0;
  target.RunUntil(
      [&] {
        const double elapsed = bench::SecondsSince(start);
        if (early == 0 && elapsed >= seconds / 4) early = target.Resident();
        if (elapsed >= seconds) feeding = false;
        return fed && bench::FileSize(target.capture) >= written;
      },
      seconds + 120, 5);
  feeder.join();
  const double cpuPercent = 100.0 * (target.CpuSeconds() - cpuBefore) / bench::SecondsSince(start);
  const long late = target.Resident();
  const long peak = target.PeakResident();
  target.Stop();
  // The capture must be the block repeated, byte for byte.
  FILE* file = std::fopen(target.capture.c_str(), "rb");
  std::string chunk(block.size(), '\0');
  bool exact = file != nullptr;
  std::int64_t checked = 0;
  while (exact) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got == 0) break;
    exact = std::memcmp(chunk.data(), block.data(), got) == 0;
    checked += static_cast<std::int64_t>(got);
  }
  if (file) std::fclose(file);
  std::printf("streamed_MB %.1f\n", static_cast<double>(written) / 1e6);
  std::printf("byte_exact %d\n", exact && checked == written ? 1 : 0);
  std::printf("peak_rss_kib %ld\n", peak);
  std::printf("rss_growth_kib %ld\n", late - early);
  std::printf("soak_cpu_percent %.1f\n", cpuPercent);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(
        stderr,
        "usage: %s "
        "vovaredu|vovaredu-all[-warm]|vovaredu-rules[-warm]|vovaredu-modbus|vovaredu-rfc2217[-4k]|"
        "vovaredu-tcp[-4k]|picocom|picocom-xterm|cat|blocks "
        "throughput|lines|framing|idle|soak|modbus AMOUNT\n",
        argv[0]);
    return 2;
  }
  const std::string program = argv[1], test = argv[2];
  const double amount = std::atof(argv[3]);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string folder = (std::filesystem::temp_directory_path() / "vovaredu-bench-XXXXXX").string();
  if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) return 1;
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);  // the user's own options stay out of it

  testing_support::PseudoTerminal pty;
  // vovaredu-rfc2217 and vovaredu-tcp: the same pseudo-terminal served by ser2net on the
  // loopback address, the program on the network port; -4k: ser2net reading the device 4 KiB
  // at a time instead of its default 64 bytes.
  std::unique_ptr<testing_support::Ser2netServer> server;
  std::unique_ptr<Target> target;
  if (program.starts_with("vovaredu-rfc2217") || program.starts_with("vovaredu-tcp")) {
    const std::size_t readSize = program.ends_with("-4k") ? 4096 : 0;
    server = std::make_unique<testing_support::Ser2netServer>(folder + "/ser2net", pty.slavePath(),
                                                              readSize);
    const std::string name =
        program.starts_with("vovaredu-rfc2217") ? server->Rfc2217Name() : server->TcpName();
    target = std::make_unique<Vovaredu>(argc, argv, false, name);
  } else if (program == "picocom") {
    target = std::make_unique<ChildProgram>(ChildProgram::Kind::Picocom);
  } else if (program == "picocom-xterm") {
    target = std::make_unique<ChildProgram>(ChildProgram::Kind::PicocomInXterm);
  } else if (program == "cat") {
    target = std::make_unique<ChildProgram>(ChildProgram::Kind::Cat);
  } else if (program == "blocks") {
    target = std::make_unique<BlockReader>();
  } else {
    target = std::make_unique<Vovaredu>(
        argc, argv, program.starts_with("vovaredu-all"), "",
        program == "vovaredu-all-warm" || program == "vovaredu-rules-warm",
        program.starts_with("vovaredu-rules"),
        program == "vovaredu-modbus" ? Decoding::ModbusRtu : Decoding::None);
  }
  if (test == "throughput") Throughput(*target, pty, amount);
  if (test == "lines") Throughput(*target, pty, amount, Feed::Text);
  if (test == "framing") Framing(*target, pty, amount);
  if (test == "idle") Idle(*target, pty, amount);
  if (test == "soak") Soak(*target, pty, amount);
  if (test == "modbus") Throughput(*target, pty, amount, Feed::Modbus);
  std::fflush(stdout);
  server.reset();  // ser2net is stopped by its PID, also on the way out below
  std::filesystem::remove_all(folder);
  _exit(0);  // skip tearing the window down: nothing more to measure
}
