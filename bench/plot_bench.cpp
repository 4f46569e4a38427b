// The plot at 1000 lines a second: a device prints 8 named values a line (one of them with a
// spike now and then) through a pseudo-terminal for SECONDS, to the real main window with every
// packet shown, and with `plot` the plot window open as well. Prints how long the window's
// event loop kept a click waiting (the plot draws in the same loop, so the same wait holds for
// it), the plot's frame times, the peak resident memory, and whether the capture file and the
// received pane hold every byte. Then, with `plot`, the store is filled to its 200000 samples a
// series and a frame of all of them is drawn five times.
//   plot_bench none|plot SECONDS

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "engine/plot_decimate.h"
#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/memo.h"
#include "platform/rtl/params.h"
#include "tests/support/pseudo_terminal.h"
#include "windows/Unit1.h"
#include "windows/plot_window.h"

namespace {

using bench::Clock;

// Line `n` of the device: 8 values, "c" with a spike every 997th line.
std::string Line(long n) {
  char text[160];
  const double t = n / 1000.0;
  std::snprintf(text, sizeof text, "a=%.3f b=%.3f c=%.3f d=%.2f e=%.2f f=%ld g=%.4f h=%.1f\r\n",
                std::sin(t), std::cos(t), n % 997 == 0 ? 1000.0 : 0.5 * std::sin(3 * t),
                20 + t / 60, 40 - t / 90, n % 1000, std::sin(t * 7) * 0.01,
                static_cast<double>(n % 50));
  return text;
}

std::string WithoutLineEnds(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

double Median(std::vector<double> values) {
  return values.empty() ? 0 : bench::Percentile(values, 50);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s none|plot SECONDS\n", argv[0]);
    return 2;
  }
  const bool plot = std::string(argv[1]) == "plot";
  const double seconds = std::atof(argv[2]);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string folder = (std::filesystem::temp_directory_path() / "vovaredu-plot-XXXXXX").string();
  if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) return 1;
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

  testing_support::PseudoTerminal pty;
  forms::TApplication app(argc, argv);
  symlink(pty.slavePath().c_str(), "COM1");
  rtl::SetCommandLineArguments({});
  app.CreateForm(Form1);
  Terminal& engine = Form1->Engine();
  engine.Settings.WriteAllReceived = true;
  engine.UserOptions.AllPackets = std::getenv("PLOT_BENCH_DEFAULT_VIEW") == nullptr;
  Form1->Show();
  TPlotWindow* window = plot ? ShowPlotWindow(*Form1, engine) : nullptr;
  if (window != nullptr) window->SetClientSize(1280, 600);
  Form1->Button1->Click();

  // The device: a line every millisecond, on the clock, for `seconds`.
  std::atomic<bool> fed{false};
  std::string sent;
  std::thread device([&] {
    const auto start = Clock::now();
    std::string burst;
    for (long n = 0; n < static_cast<long>(seconds * 1000); ++n) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(n));
      const std::string line = Line(n);
      pty.Feed(line);
      sent += line;
    }
    fed = true;
  });

  // Every 5 ms the event loop is asked to run a check: how late it comes is how long a click
  // would wait. The plot's frames are timed as they are drawn.
  std::vector<double> waits, frames;
  std::uint64_t framesSeen = 0;
  QEventLoop loop;
  QTimer check;
  check.setTimerType(Qt::PreciseTimer);
  auto last = Clock::now();
  const auto began = Clock::now();
  QObject::connect(&check, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    waits.push_back(std::chrono::duration<double, std::milli>(now - last).count() - 5);
    last = now;
    if (window != nullptr && window->Plot1->FramesDrawn() != framesSeen) {
      framesSeen = window->Plot1->FramesDrawn();
      frames.push_back(window->Plot1->LastFrameMs());
    }
    if ((fed && bench::FileSize("IO/RECEIVED.DAT") >= static_cast<std::int64_t>(sent.size())) ||
        bench::SecondsSince(began) > seconds + 60) {
      loop.quit();
    }
  });
  check.start(5);
  loop.exec();
  device.join();
  Form1->Button2->Click();

  const bool captureExact = bench::ReadWhole("IO/RECEIVED.DAT") == sent;
  const bool paneExact = WithoutLineEnds(Form1->Memo1->Text()) == WithoutLineEnds(sent);
  std::vector<double> sortedWaits = waits;
  std::printf("window_wait_max_ms %.2f\n", *std::max_element(waits.begin(), waits.end()));
  std::printf("window_wait_p99_ms %.2f\n", bench::Percentile(sortedWaits, 99));
  std::printf("checks %zu\n", waits.size());
  std::printf("capture_exact %d\n", captureExact ? 1 : 0);
  std::printf("pane_exact %d\n", paneExact ? 1 : 0);
  if (window != nullptr) {
    std::printf("frames %zu\n", frames.size());
    std::printf("frame_median_ms %.2f\n", Median(frames));
    std::printf("frame_max_ms %.2f\n",
                frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end()));
    // The store filled to its depth (200000 a series) and every kept point in view.
    const PlotFeed& feed = engine.Plot();
    std::string block;
    long n = static_cast<long>(seconds * 1000);
    std::uint32_t tick = 0x10000;
    while (feed.Samples().Count() == 0 || feed.Samples().Series(0).Size() < feed.Points()) {
      block.clear();
      for (int i = 0; i < 1000; ++i) block += Line(n++);
      engine.Plot().Received(block, tick += 1000);
    }
    const double earliest = feed.Samples().EarliestTime(), latest = feed.Samples().LatestTime();
    std::vector<double> full, fullCpu, following;
    for (int i = 0; i < 5; ++i) {
      window->Plot1->ShowSpan(earliest, latest);
      const double cpu = bench::ThreadCpuSeconds();
      window->Plot1->Widget()->grab();
      fullCpu.push_back((bench::ThreadCpuSeconds() - cpu) * 1000);
      full.push_back(window->Plot1->LastFrameMs());
      window->Plot1->Follow();
      window->Plot1->Widget()->grab();
      following.push_back(window->Plot1->LastFrameMs());
    }
    // The decimation alone, for every kept point of every series into 1280 columns.
    std::vector<double> decimations, decimationsCpu;
    PlotColumns columns;
    for (int i = 0; i < 5; ++i) {
      const auto start = Clock::now();
      const double cpu = bench::ThreadCpuSeconds();
      for (std::size_t s = 0; s < feed.Samples().Count(); ++s) {
        DecimateToColumns(feed.Samples().Series(s), earliest, latest, 1280, columns);
      }
      decimations.push_back(bench::SecondsSince(start) * 1000);
      decimationsCpu.push_back((bench::ThreadCpuSeconds() - cpu) * 1000);
    }
    std::printf("kept_points_per_series %zu\n", feed.Samples().Series(0).Size());
    std::printf("decimate_all_median_ms %.2f\n", Median(decimations));
    std::printf("decimate_all_cpu_median_ms %.2f\n", Median(decimationsCpu));
    std::printf("full_frame_cpu_median_ms %.2f\n", Median(fullCpu));
    std::printf("full_frame_median_ms %.2f\n", Median(full));
    std::printf("follow_frame_median_ms %.2f\n", Median(following));
  }
  std::printf("peak_rss_kib %ld\n", bench::PeakResidentKib());
  std::fflush(stdout);
  std::filesystem::remove_all(folder);
  _exit(0);
}
