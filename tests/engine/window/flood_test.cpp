// A device that never falls silent while the window does something else: a message box is open
// (its own event loop runs the receive), or a file goes out. Memory stays bounded, the window
// keeps answering, and the capture file is the stream byte for byte afterwards.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "engine/settings.h"
#include "engine/terminal.h"
#include "platform/forms/test_seams.h"
#include "platform/win32/posix_seams.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;  // AddressSanitizer's quarantine holds freed memory
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

// The flood: more than any buffer of the program could hold unnoticed.
constexpr std::size_t kFloodBytes = 48 << 20;
// What the program's resident memory may grow by meanwhile.
constexpr long kMostGrowthKib = 16 << 10;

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

std::uint64_t CaptureSize() {
  std::ifstream capture("IO/RECEIVED.DAT", std::ios::binary | std::ios::ate);
  return capture ? static_cast<std::uint64_t>(capture.tellg()) : 0;
}

class FloodTest : public testing_support::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    win32posix::SetTickCountSource({});  // the real clock: the flood runs in real time
    forms::SetMessageCheckIntervalForTesting(1);
    CreateMainWindow();
    engine->Settings.WriteAllReceived = true;
    Form1->Show();
    Form1->Button1->Click();
    // The window's own timer: it fires only while the event loop runs.
    QObject::connect(&answering, &QTimer::timeout, [this] { ++answered; });
    answering.start(5);
  }
  void TearDown() override {
    answering.stop();
    if (feeder.joinable()) feeder.join();
    forms::SetMessageCheckIntervalForTesting(0);
    MainWindowTest::TearDown();
  }
  // Starts the device's flood on a thread of its own.
  void StartFlood() {
    feeder = std::thread([this] {
      std::string piece(1 << 20, '\0');
      for (std::uint64_t at = 0; at < kFloodBytes; at += piece.size()) {
        for (std::size_t k = 0; k < piece.size(); ++k) piece[k] = StreamByte(at + k);
        pty.Feed(piece);
      }
      fed = true;
    });
  }
  // Runs an event loop until the capture file holds the whole flood.
  void RunUntilCaptured() {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (fed && CaptureSize() >= kFloodBytes) loop.quit();
    });
    check.start(10);
    loop.exec();
  }
  void ExpectCaptureIsTheFlood() {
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
    EXPECT_EQ(checked, kFloodBytes);
  }

  QTimer answering;
  int answered = 0;
  std::thread feeder;
  std::atomic<bool> fed{false};
};

TEST_F(FloodTest, AMessageBoxOpenThroughAFloodHoldsMemoryAndLosesNothing) {
  const long before = ResidentKib();
  long during = 0;
  int answeredInTheBox = 0;
  // The box's own event loop, as a modal box runs one: it ends once the flood is captured.
  forms::SetMessageBoxHookForTesting([&](const forms::MessageBoxShown&) {
    const int answeredBefore = answered;
    RunUntilCaptured();
    during = ResidentKib();
    answeredInTheBox = answered - answeredBefore;
  });
  StartFlood();
  Form1->Button6->Click();  // About
  forms::SetMessageBoxHookForTesting({});
  EXPECT_GT(answeredInTheBox, 0) << "the window's timers ran while the box was open";
  if (kMemoryIsMeasurable) {
    EXPECT_LT(during - before, kMostGrowthKib) << "resident memory grew by " << (during - before);
  }
  Form1->Button2->Click();
  ExpectCaptureIsTheFlood();
}

TEST_F(FloodTest, AFileSentThroughAFloodGoesOutWholeAndTheFloodIsCapturedWhole) {
  std::string file(8 << 20, '\0');
  for (std::size_t i = 0; i < file.size(); ++i)
    file[i] = static_cast<char>((i * 2654435761u) >> 24);
  testing_support::WriteFileBytes("big.bin", file);
  std::string drained;
  std::thread drainer([&] { drained = pty.Receive(file.size(), 120000); });
  const long before = ResidentKib();
  StartFlood();
  Form1->Edit1->SetText("*big.bin");
  const int answeredBefore = answered;
  Form1->Button3->Click();
  FinishSend();
  const int answeredInTheSend = answered - answeredBefore;
  drainer.join();
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  EXPECT_GT(answeredInTheSend, 0) << "the window's timers ran while the file went out";
  EXPECT_TRUE(drained == file) << "sent " << drained.size() << " of " << file.size();
  RunUntilCaptured();
  const long after = ResidentKib();
  if (kMemoryIsMeasurable) {
    // The file's pieces are read as they go; the flood is captured as it comes.
    EXPECT_LT(after - before, kMostGrowthKib) << "resident memory grew by " << (after - before);
  }
  Form1->Button2->Click();
  ExpectCaptureIsTheFlood();
}

}  // namespace
