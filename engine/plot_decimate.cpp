#include "engine/plot_decimate.h"

#include <algorithm>

void DecimateToColumns(const PlotSeries& series, double start, double end, std::size_t columns,
                       PlotColumns& out) {
  out.columns.assign(columns, PlotColumn{});
  out.before = out.after = false;
  if (columns == 0 || !(end > start)) return;
  const std::size_t first = series.FirstAtOrAfter(start);
  if (first > 0) {
    out.before = true;
    out.beforeSample = series.At(first - 1);
  }
  const double perSecond = static_cast<double>(columns) / (end - start);
  const std::size_t last = series.FirstAfter(end);
  // A sample's column; the end falls in the last.
  const auto columnOf = [&](std::size_t i) {
    const double place = (series.At(i).time - start) * perSecond;
    return place < static_cast<double>(columns) ? static_cast<std::size_t>(place) : columns - 1;
  };
  // Column by column: the samples of a column are found by a search of the same rule, then only
  // their values are read, in runs of memory. A frame of every kept point reads millions.
  for (std::size_t i = first; i < last;) {
    const std::size_t at = columnOf(i);
    std::size_t low = i + 1, high = last;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (columnOf(middle) > at) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    PlotColumn& column = out.columns[at];
    column.any = true;
    column.first = series.At(i).value;
    column.last = series.At(low - 1).value;
    double least = column.first, most = column.first;
    series.ForEachRun(i, low, [&](const PlotSample* samples, std::size_t count) {
      for (std::size_t k = 0; k < count; ++k) {
        least = std::min(least, samples[k].value);
        most = std::max(most, samples[k].value);
      }
    });
    column.low = least;
    column.high = most;
    i = low;
  }
  if (last < series.Size()) {
    out.after = true;
    out.afterSample = series.At(last);
  }
}

bool ColumnRange(const PlotColumns& out, double& low, double& high) {
  bool any = false;
  for (const PlotColumn& column : out.columns) {
    if (!column.any) continue;
    low = any ? std::min(low, column.low) : column.low;
    high = any ? std::max(high, column.high) : column.high;
    any = true;
  }
  return any;
}
