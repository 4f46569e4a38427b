// A bounded stress run: random bursts and gaps at full speed with capture on, through the real
// poll timer. At the end the capture file is the stream byte for byte, the panes are bounded and
// memory did not grow. 60 s by default; VOVAREDU_SOAK_SECONDS sets another length (an hour:
// VOVAREDU_SOAK_SECONDS=3600 build/tests/soak_tests).

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "engine/settings.h"
#include "engine/terminal.h"
#include "platform/forms/test_seams.h"
#include "platform/win32/posix_seams.h"
#include "tests/support/main_window_fixture.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;  // AddressSanitizer's quarantine holds freed memory
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

using testing_support::MainWindowTest;
using Clock = std::chrono::steady_clock;

// Byte i of the stream: the same from any starting point, so the capture can be checked
// without keeping the stream.
char StreamByte(std::uint64_t i) {
  std::uint64_t x = i * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  return static_cast<char>(x >> 17);
}

long ResidentKib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

TEST_F(MainWindowTest, SoakRandomBurstsAtFullSpeedLoseNothing) {
  const char* configured = std::getenv("VOVAREDU_SOAK_SECONDS");
  const double seconds = configured ? std::atof(configured) : 60.0;
  win32posix::SetTickCountSource({});           // the real clock: this test runs in real time
  forms::SetMessageCheckIntervalForTesting(1);  // and the pump as the program has it
  CreateMainWindow();
  engine->Settings.WriteAllReceived = true;
  Form1->Show();
  Form1->Button1->Click();

  std::atomic<bool> feeding{true};
  std::atomic<bool> fed{false};
  std::atomic<std::uint64_t> sent{0};
  std::thread feeder([&] {
    std::uint32_t seed = 2463534242u;
    const auto next = [&seed] {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      return seed;
    };
    std::string burst;
    while (feeding) {
      const std::size_t size = 1 + next() % 16384;
      burst.resize(size);
      const std::uint64_t at = sent;
      for (std::size_t k = 0; k < size; ++k) burst[k] = StreamByte(at + k);
      pty.Send(burst);
      sent += size;
      if (next() % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(next() % 5000));
    }
    fed = true;
  });

  // The receive loop reads on while bytes keep coming and lets timers run between its reads:
  // every step of the run is taken from this one check, which runs there too.
  const auto start = Clock::now();
  long early = 0;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (early == 0 && elapsed >= seconds / 4) early = ResidentKib();
    if (elapsed >= seconds) feeding = false;
    if (!fed) return;
    std::ifstream capture("IO/RECEIVED.DAT", std::ios::binary | std::ios::ate);
    const bool complete = capture && static_cast<std::uint64_t>(capture.tellg()) >= sent;
    if (complete || elapsed > seconds + 120) loop.quit();
  });
  check.start(10);
  loop.exec();
  feeder.join();
  const long late = ResidentKib();
  Form1->Button2->Click();
  forms::SetMessageCheckIntervalForTesting(0);

  EXPECT_LE(Form1->Memo1->Lines().Count(), 1001) << "the received pane stays bounded";
  if (kMemoryIsMeasurable) {
    EXPECT_LT(late - early, 16 * 1024) << "resident memory grew by " << (late - early) << " KiB";
  }
  std::ifstream capture("IO/RECEIVED.DAT", std::ios::binary);
  std::string chunk(1 << 20, '\0');
  std::uint64_t checked = 0;
  while (capture.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
         capture.gcount()) {
    const auto got = static_cast<std::size_t>(capture.gcount());
    for (std::size_t k = 0; k < got; ++k) {
      ASSERT_EQ(chunk[k], StreamByte(checked + k)) << "capture differs at byte " << checked + k;
    }
    checked += got;
  }
  EXPECT_EQ(checked, sent.load()) << "every byte sent is in the capture file";
  std::printf("soak: %.0f s, %llu bytes streamed and checked, resident memory %ld -> %ld KiB\n",
              seconds, static_cast<unsigned long long>(checked), early, late);
}

}  // namespace
