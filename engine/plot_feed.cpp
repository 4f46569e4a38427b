/*
 * Turns received blocks into kept samples and, with a log path set, into lines appended to that
 * file. Received runs the chain: it advances the clock, has the reader cut the block into rows,
 * hands the values to the samples and their text to Log, then raises the generation and runs the
 * callback. Follow settles whether the tap is watched, from shown_ and logPath_ together, so a
 * change to either outside Reset is followed by a call to it.
 */
#include "engine/plot_feed.h"

#include <algorithm>
#include <optional>

#include "engine/error_words.h"
#include "engine/plot_csv.h"
#include "platform/rtl/int_text.h"
#include "platform/win32/win32.h"

namespace {

constexpr const char* kPointsKey = "Plot/Points";
constexpr const char* kLogKey = "Plot/Log";

std::optional<std::size_t> PointsFrom(const std::optional<std::string>& text) {
  // Nine digits at most come to 999999999, which fits a 32-bit unsigned long, so std::stoul below
  // cannot throw; the digit test also refuses signs and blanks.
  if (!text || text->empty() || text->size() > 9 ||
      !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::size_t points = std::stoul(*text);
  if (points < kLeastPlotPoints || points > kMostPlotPoints) return std::nullopt;
  return points;
}

}  // namespace

void PlotFeed::LoadOptions(const PlotRun& run) {
  const OptionsFile& options = options_;
  std::size_t points = PointsFrom(options.ReadText(kPointsKey)).value_or(kDefaultPlotPoints);
  if (run.points != 0) points = run.points;
  samples_.SetKeep(points);
  logPath_ = run.log.empty() ? options.ReadText(kLogKey).value_or("") : run.log;
  Follow();
}

void PlotFeed::SetShown(bool shown) {
  shown_ = shown;
  Follow();
}

void PlotFeed::Follow() {
  const bool want = shown_ || !logPath_.empty();
  // Watch and StopWatching are called only on a change: hiding the plot while a log is set leaves
  // the watch as it is.
  if (want == watching_) return;
  watching_ = want;
  if (want) {
    tap_.Watch(*this);
  } else {
    tap_.StopWatching(*this);
  }
}

void PlotFeed::ClearSamples() {
  samples_.Clear();
  reader_.Reset();
  // The next block then sets a new origin, and sample times start from 0 again.
  started_ = false;
  elapsedMs_ = 0;
  ++generation_;
}

bool PlotFeed::SetLog(const std::string& path) {
  logPath_ = path;
  logFailureTold_ = false;
  // Closed here so that the old file is let go at once, even when the new path is empty and Log is
  // not called again.
  if (logFile_.IsOpen()) logFile_.Close();
  Follow();
  OptionValues values;
  values.texts.emplace_back(kLogKey, path);
  return options_.Write(values);
}

rtl::IoResult PlotFeed::SaveCsv(const std::string& path) const {
  rtl::BlockFile file;
  rtl::IoResult code = file.CreateOrTruncate(path, rtl::kShareRead);
  if (code != 0) return code;
  WriteWideCsv(samples_, originMs_, [&](std::string_view text) {
    code = file.Write(text.data(), text.size());
    return code == 0;
  });
  // The file is closed after a failed write too, and the write's code, being the earlier failure,
  // wins over the close's.
  const rtl::IoResult closed = file.Close();
  return code != 0 ? code : closed;
}

void PlotFeed::Reset() {
  ClearSamples();
  samples_.SetKeep(kDefaultPlotPoints);
  shown_ = watching_ = false;
  logPath_.clear();
  if (logFile_.IsOpen()) logFile_.Close();
  logOpenPath_.clear();
  logFailureTold_ = false;
}

void PlotFeed::Received(std::string_view bytes, std::uint32_t tick) {
  if (!started_) {
    started_ = true;
    lastTick_ = tick;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    originMs_ = LocalMilliseconds(now);
  }
  // The count wraps every 49 days; the span since the last block is what it tells.
  elapsedMs_ += static_cast<std::uint32_t>(tick - lastTick_);
  // Moved on even when the block ends no line, or the next span would count this one twice. The
  // unsigned difference survives a wrap: from 4294967290 to 4 it is 10 ms.
  lastTick_ = tick;
  rows_.clear();
  reader_.Feed(bytes, tick, rows_);
  if (rows_.empty()) return;
  // All rows of a block share this time, also a line begun in an earlier block.
  const double seconds = NowSeconds();
  std::string logged;
  for (const PlotRow& row : rows_) {
    for (const PlotValue& value : row.values) samples_.Add(value.series, seconds, value.value);
    if (!logPath_.empty()) {
      logged += LongCsvLines(row.values, SampleMilliseconds(originMs_, seconds));
    }
  }
  // One write for the lines of a block.
  if (!logged.empty()) Log(logged);
  ++generation_;
  if (onNew_) onNew_();
}

void PlotFeed::Log(const std::string& lines) {
  rtl::IoResult code = 0;
  if (!logFile_.IsOpen() || logOpenPath_ != logPath_) {
    if (logFile_.IsOpen()) logFile_.Close();
    logOpenPath_ = logPath_;
    code = logFile_.OpenForAppending(logPath_, rtl::kShareReadWrite);
  }
  if (code == 0) code = logFile_.Write(lines.data(), lines.size());
  if (code == 0) {
    logFailureTold_ = false;
    return;
  }
  // With the file closed, the next block's Log opens it afresh, so logging resumes once the path
  // can be written; the lines of this block are not tried again.
  if (logFile_.IsOpen()) logFile_.Close();
  if (logFailureTold_) return;
  logFailureTold_ = true;
  MainView& view = view_;
  view.ShowAction("disk error " + rtl::IntToStr(code));
  view.SetActionTip("The plot log " + logPath_ + " cannot be written. " +
                    ErrorCodeWords(code, ErrorSource::File));
}
