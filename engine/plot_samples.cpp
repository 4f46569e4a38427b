/*
 * Keeps each named series in a ring that grows until it is full and then overwrites its oldest
 * sample. PlotSamples::Add finds or makes the series and passes the sample on; readers go by age
 * through At, which turns an index into a place in the ring from head_. The time searches need
 * times that never fall within a series, which Add leaves to its caller.
 */
#include "engine/plot_samples.h"

#include <algorithm>

std::size_t PlotSeries::FirstAtOrAfter(double time) const {
  std::size_t low = 0, high = Size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (At(middle).time < time) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// With times 1, 2, 2, 3, FirstAfter(2) gives 3 and FirstAtOrAfter(2) gives 1, so the two bound the
// samples at exactly 2.
std::size_t PlotSeries::FirstAfter(double time) const {
  std::size_t low = 0, high = Size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (At(middle).time <= time) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

void PlotSeries::Add(PlotSample sample) {
  if (keep_ == 0) return;
  if (samples_.size() < keep_) {
    // Still growing: the ring is not yet turned, so the oldest is at 0. It grows by doubling,
    // but never past what it keeps.
    if (samples_.size() == samples_.capacity()) {
      samples_.reserve(std::min(keep_, std::max<std::size_t>(64, samples_.capacity() * 2)));
    }
    samples_.push_back(sample);
    return;
  }
  samples_[head_] = sample;
  // A full ring of a, b, c takes d in a's place and head_ becomes 1: At(0) is b, and At(2) wraps
  // round to d.
  head_ = head_ + 1 == samples_.size() ? 0 : head_ + 1;
}

void PlotSeries::SetKeep(std::size_t keep) {
  const std::size_t kept = std::min(keep, Size());
  std::vector<PlotSample> newest;
  newest.reserve(kept);
  // Copied by age, so the new vector starts with its oldest sample; head_ must then be 0, as Add
  // appends at the end while there is room.
  for (std::size_t i = Size() - kept; i < Size(); ++i) newest.push_back(At(i));
  samples_ = std::move(newest);
  head_ = 0;
  keep_ = keep;
}

bool PlotSamples::Add(std::string_view name, double time, double value) {
  std::size_t i = Find(name);
  // The limit stops new names only; a known series still takes samples.
  if (i == series_.size()) {
    if (series_.size() >= kMostPlotSeries) return false;
    series_.emplace_back(std::string(name), keep_);
  }
  series_[i].Add({time, value});
  return true;
}

std::size_t PlotSamples::Find(std::string_view name) const {
  const auto found = std::find_if(series_.begin(), series_.end(),
                                  [name](const PlotSeries& s) { return s.Name() == name; });
  return static_cast<std::size_t>(found - series_.begin());
}

void PlotSamples::SetKeep(std::size_t keep) {
  keep_ = keep;
  for (PlotSeries& series : series_) series.SetKeep(keep);
}

double PlotSamples::EarliestTime() const {
  bool any = false;
  double earliest = 0;
  for (const PlotSeries& series : series_) {
    if (series.Empty()) continue;
    // The first series with samples sets the value, since comparing with the initial 0 would hide
    // a later start.
    earliest = any ? std::min(earliest, series.At(0).time) : series.At(0).time;
    any = true;
  }
  return earliest;
}

double PlotSamples::LatestTime() const {
  bool any = false;
  double latest = 0;
  for (const PlotSeries& series : series_) {
    if (series.Empty()) continue;
    latest = any ? std::max(latest, series.Newest().time) : series.Newest().time;
    any = true;
  }
  return latest;
}
