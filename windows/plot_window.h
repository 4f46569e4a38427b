#pragma once
// The plot window: the numbers of the received lines (the engine's plot feed, plot_feed.h) as a
// live plot, opened from the received pane's menu ("Plot the numbers") or with --plot. Its
// menu saves the plot as PNG and the samples as CSV, and turns the live CSV log on and off.
// Its place and size and the series hidden are kept in the options file ("Plot/Window",
// "Plot/Hidden").

#include <memory>

#include "platform/forms/forms.h"
#include "platform/forms/plot_widget.h"

class Terminal;
struct TMainControls;

class TPlotWindow : public forms::TForm {
 public:
  explicit TPlotWindow(Terminal& engine);
  ~TPlotWindow() override;

  forms::TPlot* Plot1;

  // Shows the window (again) and has the feed read the received lines meanwhile.
  void ShowPlot();
  // The menu's actions: each asks for a file in the save dialog.
  void SavePng();
  void SaveCsv();
  void ChooseLog();

 private:
  class Source;
  void Closed();
  void KeepState();

  Terminal& engine_;
  std::unique_ptr<Source> source_;
};

// "Plot the numbers" and the live log's item in the received pane's menu.
void AddPlotItems(TMainControls& window, Terminal& engine);
// At start-up: the plot's options read, the command line's applied, and with --plot the window
// shown.
void StartPlot(TMainControls& window, Terminal& engine);
// Opens the main window's plot window, made the first time.
TPlotWindow* ShowPlotWindow(TMainControls& window, Terminal& engine);
