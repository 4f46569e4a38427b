// A pane holding many lines, on the offscreen platform: how long the user waits for a scroll
// from the top to the bottom (drawn), for a find that goes round the end, for select all and
// the text of every line, and what the lines cost in memory; and for one 64 KiB line (of the
// same kind), how long scrolling to its right end and clicking there take, each drawn.
//
//   pane_bench LINES text|binary
//
// text: printable lines as a device's log has them; binary: lines of random bytes, as the
// every-packet view shows a binary stream (most bytes drawn as marks). Prints "key value" lines.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "platform/forms/forms.h"

namespace {

using bench::Clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LINES text|binary\n", argv[0]);
    return 2;
  }
  const long lines = std::atol(argv[1]);
  const bool binary = std::string(argv[2]) == "binary";
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  forms::TForm form;
  form.SetClientSize(420, 640);
  auto* memo = new forms::TMemo(&form);
  memo->SetBounds(0, 0, 400, 300);
  auto* wide = new forms::TMemo(&form);  // for the 64 KiB line
  wide->SetBounds(0, 310, 400, 300);
  form.Show();
  QApplication::processEvents();

  // The lines arrive as packets do, a hundred at a time; the needle is in the first line only.
  const long residentBefore = bench::ResidentKib();
  const std::string random = bench::Pattern(static_cast<std::size_t>(lines) * 64);
  const std::string text = bench::TextPattern(static_cast<std::size_t>(lines) * 24);
  std::string packet = "needle\n";
  const auto addStart = Clock::now();
  for (long i = 1; i < lines; ++i) {
    std::string line = binary ? random.substr(static_cast<std::size_t>(i) * 64, 64)
                              : text.substr(static_cast<std::size_t>(i) * 24, 24);
    for (char& c : line) {
      if (c == '\r' || c == '\n') c = '.';
    }
    packet += line;
    if (i % 100 == 0 || i + 1 == lines) {
      memo->Lines().Add(packet);
      memo->Repaint();
      packet.clear();
    } else {
      packet += '\n';
    }
  }
  const double addMs = MsSince(addStart);
  QApplication::processEvents();
  const long residentAfter = bench::ResidentKib();
  QWidget* viewport = static_cast<QAbstractScrollArea*>(memo->Widget())->viewport();

  auto drawn = [&](auto step) {
    const auto start = Clock::now();
    step();
    viewport->repaint();
    return MsSince(start);
  };
  const double toTopMs = drawn([&] { memo->SetTopLine(0); });
  const double toBottomMs = drawn([&] { memo->SetTopLine(memo->Lines().Count()); });
  // From a selection that ends at the last line, the only "needle" is found round the end.
  memo->SelectAll();
  const double findMs = drawn([&] { memo->Find("NEEDLE", false); });
  const double missMs = drawn([&] { memo->Find("zzz-not-there", false); });
  const double missShortMs = drawn([&] { memo->Find("qq", false); });
  const auto selectStart = Clock::now();
  memo->SelectAll();
  const std::size_t selected = memo->SelectedText().size();
  const double selectAllMs = MsSince(selectStart);

  // The filter bar over all the lines: a plain text, then a regular expression, each drawn.
  memo->OpenFilterBar();
  auto* filterEdit = memo->Widget()->findChild<QLineEdit*>();
  const double filterMs = drawn([&] { filterEdit->setText("needle"); });
  const std::string filterCount = memo->FilterCount();
  for (QCheckBox* box : memo->Widget()->findChildren<QCheckBox*>()) {
    if (box->accessibleName() == "Regular expression") box->setChecked(true);
  }
  const double filterRegexMs = drawn([&] { filterEdit->setText("ne+dle|q[0-9]z"); });
  const double filterAllMs = drawn([&] { memo->CloseFilterBar(); });

  // One 64 KiB line in a pane of its own: to its right end, then a click there.
  std::string longLine = binary ? random.substr(0, 65536) : text.substr(0, 65536);
  for (char& c : longLine) {
    if (c == '\r' || c == '\n') c = '.';
  }
  while (longLine.size() < 65536) longLine += longLine.substr(0, 65536 - longLine.size());
  auto* wideArea = static_cast<QAbstractScrollArea*>(wide->Widget());
  const double longAddMs = drawn([&] {
    wide->Lines().Add(longLine);
    wide->Repaint();
  });
  QScrollBar* across = wideArea->horizontalScrollBar();
  // The bar reaches a view further as a long line is scrolled: the user drags it to its end
  // until it stays there. Each drag is timed; the slowest is what the user waits for.
  int longScrollSteps = 0;
  double longScrollMs = 0, longScrollStepMaxMs = 0;
  while (longScrollSteps == 0 ||
         (across->value() != across->maximum() && longScrollSteps < 100000)) {
    const auto step = Clock::now();
    across->setValue(across->maximum());
    wideArea->viewport()->repaint();
    const double ms = MsSince(step);
    longScrollMs += ms;
    longScrollStepMaxMs = std::max(longScrollStepMaxMs, ms);
    ++longScrollSteps;
  }
  auto press = [&](QPoint at, Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(QEvent::MouseButtonPress, at, wideArea->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(wideArea->viewport(), &event);
    wideArea->viewport()->repaint();
  };
  const auto clickStart = Clock::now();
  press(QPoint(wideArea->viewport()->width() - 6, 8), Qt::NoModifier);
  const double longClickMs = MsSince(clickStart);
  const auto dragStart = Clock::now();
  press(QPoint(10, 8), Qt::ShiftModifier);
  const double longSelectMs = MsSince(dragStart);
  const std::size_t longSelected = wide->SelectedText().size();

  std::printf("lines %d\n", memo->Lines().Count());
  std::printf("add_ms_per_1000_lines %.3f\n", addMs * 1000.0 / static_cast<double>(lines));
  std::printf("store_kib %ld\n", residentAfter - residentBefore);
  std::printf("scroll_to_top_ms %.2f\n", toTopMs);
  std::printf("scroll_to_bottom_ms %.2f\n", toBottomMs);
  std::printf("find_round_the_end_ms %.2f\n", findMs);
  std::printf("find_nothing_ms %.2f\n", missMs);
  std::printf("find_nothing_short_ms %.2f\n", missShortMs);
  std::printf("select_all_text_ms %.2f\n", selectAllMs);
  std::printf("selected_bytes %zu\n", selected);
  std::printf("filter_plain_ms %.2f\n", filterMs);
  std::printf("filter_plain_count %s\n", filterCount.c_str());
  std::printf("filter_regex_ms %.2f\n", filterRegexMs);
  std::printf("filter_closed_ms %.2f\n", filterAllMs);
  std::printf("long_line_add_drawn_ms %.2f\n", longAddMs);
  std::printf("long_line_scroll_to_end_ms %.2f\n", longScrollMs);
  std::printf("long_line_scroll_steps %d\n", longScrollSteps);
  std::printf("long_line_scroll_step_max_ms %.2f\n", longScrollStepMaxMs);
  std::printf("long_line_click_at_end_ms %.2f\n", longClickMs);
  std::printf("long_line_shift_click_ms %.2f\n", longSelectMs);
  std::printf("long_line_selected_units %zu\n", longSelected);
  std::printf("long_line_scrolled_px %d\n", across->value());
  std::printf("long_line_view_px %d\n", wideArea->viewport()->width());
  std::fflush(stdout);
  _exit(0);
}
