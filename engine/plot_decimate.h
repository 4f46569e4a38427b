#pragma once
// What a plot draws of a series: the samples of a time span brought down to one column per
// pixel, each column keeping its lowest and highest value (so a lone spike shows at every zoom)
// and its first and last (so the line between columns joins the right samples). Pure.

#include <cstddef>
#include <vector>

#include "engine/plot_samples.h"

struct PlotColumn {
  bool any = false;  // the column holds a sample
  double low = 0, high = 0;
  double first = 0, last = 0;
};

// The columns of a span from `start` to `end` seconds cut into `columns` equal columns; a
// sample at `end` falls in the last. Also the sample just before the span and the one just
// after, when there are, so a line can run to the edges.
struct PlotColumns {
  std::vector<PlotColumn> columns;
  bool before = false, after = false;
  PlotSample beforeSample{}, afterSample{};
};

void DecimateToColumns(const PlotSeries& series, double start, double end, std::size_t columns,
                       PlotColumns& out);

// The lowest and highest value among `out`'s columns; false when none holds a sample.
bool ColumnRange(const PlotColumns& out, double& low, double& high);
