#pragma once
// The plot's consumer on the received-bytes tap: it reads the numbers in the received lines
// (plot_values.h) into the samples it keeps (plot_samples.h), and with a live log set, appends
// each value to it as it arrives, in the long CSV form (plot_csv.h). It watches the tap only
// while a plot window shows it or the log is on, so that a user who never plots pays nothing.
//
// A row's time is the TickCount of the block that ended its line, in seconds since the first
// block it saw (the count may wrap); its wall-clock time is the local time read at that first
// block plus the same span. A failed log write is told once on the action line as
// "disk error N", and again only after a write in between succeeded.
//
// Options (the options file): "Plot/Points", the samples kept per series; "Plot/Log", the live
// log's file. A command line's PlotRun sets them for one run without storing them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/main_view.h"
#include "engine/options_file.h"
#include "engine/plot_run.h"
#include "engine/plot_samples.h"
#include "engine/plot_values.h"
#include "engine/received_tap.h"
#include "platform/rtl/block_file.h"

class PlotFeed : public ReceivedBytesWatcher {
 public:
  // `tap`, `options` and `view` must outlive the feed.
  PlotFeed(ReceivedTap& tap, OptionsFile& options, MainView& view)
      : tap_(tap), options_(options), view_(view) {}
  PlotFeed(const PlotFeed&) = delete;
  PlotFeed& operator=(const PlotFeed&) = delete;

  // Reads the options from the options file, then applies `run` on top.
  void LoadOptions(const PlotRun& run);
  // The window shows the plot (or no longer does): the tap is watched while it does or the log
  // is on.
  void SetShown(bool shown);
  bool Watching() const { return watching_; }

  const PlotSamples& Samples() const { return samples_; }
  // Changes whenever a sample was added or the samples cleared.
  std::uint64_t Generation() const { return generation_; }
  // Runs after every block that brought samples (the window draws them at its pace).
  void SetOnNewSamples(std::function<void()> onNew) { onNew_ = std::move(onNew); }
  // Forgets the samples (the series, the header and the clock's origin too).
  void ClearSamples();
  // The latest time of the clock: the seconds of the last block seen.
  double NowSeconds() const { return static_cast<double>(elapsedMs_) / 1000.0; }
  // The wall-clock time of the origin (LocalMilliseconds), for CSV times.
  std::int64_t OriginMilliseconds() const { return originMs_; }

  std::size_t Points() const { return samples_.Keep(); }
  // The live log's file (empty: none). SetLog is the user's choice in the menu: stored, and it
  // wins over the command line's for the rest of the run. False when the options file could
  // not be written (the log is set all the same).
  const std::string& LogPath() const { return logPath_; }
  bool SetLog(const std::string& path);

  // Writes the samples as wide CSV to `path` (made or emptied); 0 or the failed step's code.
  rtl::IoResult SaveCsv(const std::string& path) const;

  // Back to the state at process start (the Terminal's Reset); the tap is not touched.
  void Reset();

  void Received(std::string_view bytes, std::uint32_t tick) override;

 private:
  void Follow();
  void Log(const std::string& lines);

  ReceivedTap& tap_;
  OptionsFile& options_;
  MainView& view_;
  PlotLineReader reader_;
  PlotSamples samples_;
  std::vector<PlotRow> rows_;
  std::uint64_t generation_ = 0;
  bool shown_ = false;
  bool watching_ = false;
  bool started_ = false;  // a block was seen: the origin is set
  std::uint32_t lastTick_ = 0;
  std::int64_t elapsedMs_ = 0;
  std::int64_t originMs_ = 0;
  std::string logPath_;
  rtl::BlockFile logFile_;
  std::string logOpenPath_;
  bool logFailureTold_ = false;
  std::function<void()> onNew_;
};
