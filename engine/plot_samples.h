#pragma once
// The samples the plot keeps: for each series, by name in the order they first came, the newest
// `keep` samples (time, value), oldest first. Times are seconds on one clock and never fall
// within a series. Pure.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct PlotSample {
  double time = 0;  // seconds
  double value = 0;
  friend bool operator==(const PlotSample&, const PlotSample&) = default;
};

// The newest samples of one series in a ring: memory grows with what came, up to `keep`.
class PlotSeries {
 public:
  PlotSeries(std::string name, std::size_t keep) : name_(std::move(name)), keep_(keep) {}
  const std::string& Name() const { return name_; }
  std::size_t Size() const { return samples_.size(); }
  bool Empty() const { return samples_.empty(); }
  // Sample `i` from the oldest kept (0) to the newest (Size() - 1).
  const PlotSample& At(std::size_t i) const {
    const std::size_t at = head_ + i;
    return samples_[at < samples_.size() ? at : at - samples_.size()];
  }
  const PlotSample& Newest() const { return At(Size() - 1); }
  // Samples `from` to `to` (exclusive) as at most two runs in memory, oldest first: `run(first,
  // count)` for each.
  template <typename Run>
  void ForEachRun(std::size_t from, std::size_t to, Run run) const {
    if (from >= to) return;
    const std::size_t size = samples_.size();
    const std::size_t begin = head_ + from < size ? head_ + from : head_ + from - size;
    const std::size_t count = to - from;
    const std::size_t first = std::min(count, size - begin);
    run(samples_.data() + begin, first);
    if (first < count) run(samples_.data(), count - first);
  }
  // The first sample whose time is not before `time` (Size() when none).
  std::size_t FirstAtOrAfter(double time) const;
  // The first sample whose time is after `time` (Size() when none).
  std::size_t FirstAfter(double time) const;
  // Adds a sample; past `keep`, the oldest goes.
  void Add(PlotSample sample);
  // Keeps at most the newest `keep` from now on.
  void SetKeep(std::size_t keep);

 private:
  std::string name_;
  std::size_t keep_;
  std::vector<PlotSample> samples_;
  std::size_t head_ = 0;  // where the oldest is, once the ring is full
};

// Every series a stream brought; at most kMostPlotSeries (a device naming a new series in every
// line must not grow the list without end: later names are dropped).
inline constexpr std::size_t kMostPlotSeries = 1024;
inline constexpr std::size_t kDefaultPlotPoints = 200'000;

class PlotSamples {
 public:
  explicit PlotSamples(std::size_t keep = kDefaultPlotPoints) : keep_(keep) {}
  // Adds `value` at `time` to the series `name`, made when new. False when the series is new
  // and there are kMostPlotSeries already (nothing kept).
  bool Add(std::string_view name, double time, double value);
  std::size_t Count() const { return series_.size(); }
  const PlotSeries& Series(std::size_t i) const { return series_[i]; }
  // The index of the series `name`, or Count().
  std::size_t Find(std::string_view name) const;
  std::size_t Keep() const { return keep_; }
  void SetKeep(std::size_t keep);
  void Clear() { series_.clear(); }
  // The earliest and latest time held (0, 0 with no sample).
  double EarliestTime() const;
  double LatestTime() const;

 private:
  std::size_t keep_;
  std::vector<PlotSeries> series_;
};
