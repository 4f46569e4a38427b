// The library measured before the plot was drawn by hand: Qt Charts drawing 8 line series of
// 200000 points each (the plot's depth) into a 1280 x 600 view, median of 5 frames, beside the
// time it takes to hand it the points. plot_bench's full_frame_median_ms is the same frame drawn
// by the plot control.
//   plot_library_bench

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  constexpr int kSeries = 8, kPoints = 200'000;
  auto* chart = new QChart;
  auto* x = new QValueAxis;
  auto* y = new QValueAxis;
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  x->setRange(0, kPoints / 1000.0);
  y->setRange(-2, 1001);
  const auto handStart = bench::Clock::now();
  for (int s = 0; s < kSeries; ++s) {
    QList<QPointF> points;
    points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
      const double t = i / 1000.0;
      points.append(QPointF(t, s == 2 && i % 997 == 0 ? 1000.0 : std::sin(t * (s + 1))));
    }
    auto* series = new QLineSeries;
    series->replace(points);
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
  }
  const double handMs = bench::SecondsSince(handStart) * 1000;
  QChartView view(chart);
  view.resize(1280, 600);
  view.show();
  std::vector<double> frames;
  for (int i = 0; i < 5; ++i) {
    chart->update();
    const auto start = bench::Clock::now();
    view.grab();
    frames.push_back(bench::SecondsSince(start) * 1000);
  }
  std::printf("charts_hand_over_ms %.1f\n", handMs);
  std::printf("charts_frame_median_ms %.1f\n", bench::Percentile(frames, 50));
  std::printf("peak_rss_kib %ld\n", bench::PeakResidentKib());
  return 0;
}
