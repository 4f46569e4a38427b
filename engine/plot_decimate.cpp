#include "engine/plot_decimate.h"

#include <algorithm>
#include <cmath>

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
  std::size_t i = first;
  for (; i < series.Size(); ++i) {
    const PlotSample& sample = series.At(i);
    if (sample.time > end) break;
    if (std::isnan(sample.value)) continue;
    const double place = (sample.time - start) * perSecond;
    const std::size_t at = std::min(columns - 1, static_cast<std::size_t>(place));
    PlotColumn& column = out.columns[at];
    if (!column.any) {
      column = {true, sample.value, sample.value, sample.value, sample.value};
      continue;
    }
    column.low = std::min(column.low, sample.value);
    column.high = std::max(column.high, sample.value);
    column.last = sample.value;
  }
  if (i < series.Size()) {
    out.after = true;
    out.afterSample = series.At(i);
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
