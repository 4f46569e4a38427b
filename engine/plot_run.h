#pragma once
// What the command line sets for the plot, for one run (plot_feed.h).

#include <cstddef>
#include <string>

struct PlotRun {
  bool open = false;       // --plot: the plot window opens at start-up
  std::size_t points = 0;  // --plot-points=N; 0: none given
  std::string log;         // --plot-log=FILE; empty: none given
};

// The samples a series may keep, as a flag or the options file gives them.
inline constexpr std::size_t kLeastPlotPoints = 10;
inline constexpr std::size_t kMostPlotPoints = 100'000'000;
