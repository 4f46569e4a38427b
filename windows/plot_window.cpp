/*
 * Shows the engine's plot feed in a window of its own, saves it as PNG or CSV and switches the
 * live CSV log. Source adapts the feed to what the plot widget asks for, so the samples stay in
 * the engine and the widget pulls them when it draws; the feed in turn calls DataChanged when new
 * samples arrive. The main window owns one TPlotWindow, made at first need, and closing it turns
 * the feed's shown state off and stores the place, size and hidden series. The engine must outlive
 * the window, whose destructor unhooks itself from the feed.
 */
#include "windows/plot_window.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/error_words.h"
#include "engine/plot_decimate.h"
#include "engine/terminal.h"
#include "platform/forms/forms.h"
#include "windows/main_controls.h"

using namespace forms;

namespace {

constexpr const char* kWindowKey = "Plot/Window";
constexpr const char* kHiddenKey = "Plot/Hidden";
// Serves both as the form's minimum size and as the test for a stored size, so a size the user
// could reach is not refused at the next start for being too small.
constexpr int kLeast = 200;  // the smallest client width and height kept

TSaveDialog saveDialog{};  // one dialog, so it opens on the name last chosen

TMenuItem Item(const char* caption, const char* key, std::function<void()> action) {
  TMenuItem item;
  item.Caption = caption;
  item.ShortCut = key;
  item.OnClick = [action = std::move(action)] { Application->Dispatch(action); };
  return item;
}

TMenuItem Separator() {
  TMenuItem item;
  item.Caption = "-";
  return item;
}

}  // namespace

// The engine's samples as the plot asks for them.
class TPlotWindow::Source final : public TPlotSource {
 public:
  explicit Source(const PlotFeed& feed) : feed_(feed) {}
  std::size_t SeriesCount() const override { return feed_.Samples().Count(); }
  std::string SeriesName(std::size_t series) const override {
    return feed_.Samples().Series(series).Name();
  }
  // False means there is no series yet, and `time` is then left untouched.
  bool LatestTime(double& time) const override {
    if (feed_.Samples().Count() == 0) return false;
    time = feed_.Samples().LatestTime();
    return true;
  }
  void Columns(std::size_t series, double start, double end, int columns,
               TPlotTrace& trace) const override {
    // A negative column count is raised to 0 before the cast; as std::size_t, -1 would become a
    // huge count.
    DecimateToColumns(feed_.Samples().Series(series), start, end,
                      static_cast<std::size_t>(std::max(columns, 0)), columns_);
    trace.columns.resize(columns_.columns.size());
    for (std::size_t c = 0; c < columns_.columns.size(); ++c) {
      const PlotColumn& from = columns_.columns[c];
      trace.columns[c] = {from.any, from.low, from.high, from.first, from.last};
    }
    trace.before = {columns_.before, columns_.beforeSample.time, columns_.beforeSample.value};
    trace.after = {columns_.after, columns_.afterSample.time, columns_.afterSample.value};
  }
  // Finds the first sample at or after `time`, then steps back when the one before it is nearer.
  // With samples at 1.0 and 2.0, time 1.4 gives index 1, and 0.4 < 0.6 moves it to index 0; at 1.5
  // the distances are equal and the later sample stays.
  bool Nearest(std::size_t series, double time, double& sampleTime, double& value) const override {
    const PlotSeries& samples = feed_.Samples().Series(series);
    if (samples.Empty()) return false;
    std::size_t i = samples.FirstAtOrAfter(time);
    // The first test handles a time past the last sample, and must come first because At(i) has no
    // sample there. The series is not empty here, so stepping back from Size() is valid; i > 0
    // guards a time before the first sample.
    if (i == samples.Size() ||
        (i > 0 && time - samples.At(i - 1).time < samples.At(i).time - time)) {
      --i;
    }
    sampleTime = samples.At(i).time;
    value = samples.At(i).value;
    return true;
  }

 private:
  const PlotFeed& feed_;
  // Mutable because Columns is const but decimates into it. Its contents are copied to the trace
  // before Columns returns, so no result is carried from one series to the next.
  mutable PlotColumns columns_;
};

TPlotWindow::TPlotWindow(Terminal& engine)
    : engine_(engine), source_(std::make_unique<Source>(engine.Plot())) {
  SetCaption("vovaredu - plot of the received numbers");
  SetClientSize(640, 360);
  SetPosition(300, 240);
  SetMinimumSize(kLeast, kLeast);
  SetFont(TFont{});
  Plot1 = new TPlot(this);
  Plot1->SetBounds(0, 0, 640, 360);
  Plot1->SetAnchors(akLeft | akTop | akRight | akBottom);
  Plot1->SetAccessibleName("Plot of the received numbers");
  Plot1->SetSource(source_.get());

  // The place and size kept from the last time, when they read as such.
  const OptionsFile& options = engine_.UserOptionsFile();
  int left = 0, top = 0, width = 0, height = 0;
  const std::string place = options.ReadText(kWindowKey).value_or("");
  // KeepState writes the same four numbers in this order. "300,240,640,360" is applied;
  // "300,240,100,360" is refused for its width, and a missing key reads as an empty text, which
  // yields no numbers. In both of these cases the defaults set above stay.
  if (std::sscanf(place.c_str(), "%d,%d,%d,%d", &left, &top, &width, &height) == 4 &&
      width >= kLeast && height >= kLeast && width <= 16384 && height <= 16384) {
    SetClientSize(width, height);
    SetPosition(left, top);
  }
  const std::vector<std::string> hidden = options.ReadList(kHiddenKey);
  Plot1->SetHidden(std::set<std::string>(hidden.begin(), hidden.end()));
  // Hooked up after SetHidden, so restoring the hidden series cannot itself write the options
  // file.
  Plot1->OnHiddenChanged = [this](TObject*) { KeepState(); };

  AddMenuItem(*Plot1, Item("Follow the newest", "", [this] { Plot1->Follow(); }));
  TMenuItem pause = Item("Pause", "", [this] { Plot1->SetPaused(!Plot1->Paused()); });
  pause.Checked = [this] { return Plot1->Paused(); };
  AddMenuItem(*Plot1, std::move(pause));
  AddMenuItem(*Plot1, Item("Clear the samples", "", [this] {
    engine_.Plot().ClearSamples();
    Plot1->Follow();
  }));
  AddMenuItem(*Plot1, Separator());
  AddMenuItem(*Plot1, Item("Save the plot as PNG...", "Ctrl+S", [this] { SavePng(); }));
  AddMenuItem(*Plot1, Item("Save the samples as CSV...", "Ctrl+Shift+S", [this] { SaveCsv(); }));
  TMenuItem log = Item("Log the values to a CSV file...", "", [this] { ChooseLog(); });
  // The tick is read from the feed's log path, as the main window's log item does, so both items
  // agree whichever one was used.
  log.Checked = [this] { return !engine_.Plot().LogPath().empty(); };
  AddMenuItem(*Plot1, std::move(log));

  OnClose = [this](TObject*, TCloseAction&) { Closed(); };
  engine_.Plot().SetOnNewSamples([this] { Plot1->DataChanged(); });
}

// The feed's callback holds `this`, so it is removed first. The members, source_ among them, are
// destroyed before the base form, so the plot has to let go of the source here.
TPlotWindow::~TPlotWindow() {
  engine_.Plot().SetOnNewSamples({});
  engine_.Plot().SetShown(false);
  Plot1->SetSource(nullptr);
}

// The feed is told first, so it already counts as shown when the window appears. The last call
// makes the plot take up what the feed holds now, without waiting for the next new sample.
void TPlotWindow::ShowPlot() {
  engine_.Plot().SetShown(true);
  Show();
  Plot1->SetFocus();
  Plot1->DataChanged();
}

void TPlotWindow::Closed() {
  engine_.Plot().SetShown(false);
  KeepState();
}

// Runs at closing and at each change of the hidden series, and writes both keys every time. The
// position is that of the outer frame and the size that of the client area, to match SetPosition
// and SetClientSize in the constructor.
void TPlotWindow::KeepState() {
  ::OptionValues values;
  values.texts.emplace_back(
      kWindowKey, std::to_string(OuterLeft()) + "," + std::to_string(OuterTop()) + "," +
                      std::to_string(ClientWidth()) + "," + std::to_string(ClientHeight()));
  const std::set<std::string>& hidden = Plot1->Hidden();
  values.lists.emplace_back(kHiddenKey, std::vector<std::string>(hidden.begin(), hidden.end()));
  engine_.TellIfOptionsNotSaved(engine_.UserOptionsFile().Write(values));
}

void TPlotWindow::SavePng() {
  saveDialog.Title = "Save the plot as PNG";
  // Set before each opening, because ChooseLog turns it off on the same dialog.
  saveDialog.AskBeforeReplacing = true;
  if (!saveDialog.Execute()) return;
  // SavePng reports only success or failure, so this message can name no cause, unlike the one for
  // CSV.
  if (!Plot1->SavePng(saveDialog.FileName)) {
    throw std::runtime_error("The plot cannot be saved as \"" + saveDialog.FileName + "\".");
  }
}

void TPlotWindow::SaveCsv() {
  saveDialog.Title = "Save the samples as CSV";
  saveDialog.AskBeforeReplacing = true;
  if (!saveDialog.Execute()) return;
  // The feed returns a code, 0 for success; it is turned into an exception here so that the menu's
  // Dispatch handles it like the other errors.
  const rtl::IoResult code = engine_.Plot().SaveCsv(saveDialog.FileName);
  if (code != 0) {
    throw std::runtime_error("The samples cannot be saved as \"" + saveDialog.FileName +
                             "\": error " + ErrorCodeWords(code, ErrorSource::File));
  }
}

// With a log on, the item ends it; otherwise it asks for the file the values are added to.
void TPlotWindow::ChooseLog() {
  if (!engine_.Plot().LogPath().empty()) {
    // An empty path ends the log. The result of storing the setting goes to the user through the
    // engine, both here and when a log is started.
    engine_.TellIfOptionsNotSaved(engine_.Plot().SetLog(""));
    return;
  }
  saveDialog.Title = "Log the plotted values to a CSV file (added to its end)";
  saveDialog.AskBeforeReplacing = false;
  if (!saveDialog.Execute()) return;
  engine_.TellIfOptionsNotSaved(engine_.Plot().SetLog(saveDialog.FileName));
}

TPlotWindow* ShowPlotWindow(TMainControls& window, Terminal& t) {
  // Closing the window does not reset this pointer, so a later call shows the same object again
  // with its menu and view state.
  if (!window.PlotWindow) window.PlotWindow = std::make_unique<TPlotWindow>(t);
  window.PlotWindow->ShowPlot();
  return window.PlotWindow.get();
}

void AddPlotItems(TMainControls& window, Terminal& t) {
  AddMenuItem(*window.Memo1,
              Item("Plot the numbers", "Ctrl+P", [&window, &t] { ShowPlotWindow(window, t); }));
  TMenuItem log = Item("Log the plotted values to CSV...", "", [&window, &t] {
    // The log needs the window object for ChooseLog but not a visible window, so it is made here
    // without being shown, and the feed's shown state stays as it was.
    if (!window.PlotWindow) window.PlotWindow = std::make_unique<TPlotWindow>(t);
    window.PlotWindow->ChooseLog();
  });
  log.Checked = [&t] { return !t.Plot().LogPath().empty(); };
  AddMenuItem(*window.Memo1, std::move(log));
  AddMenuItem(*window.Memo1, Separator());
}

void StartPlot(TMainControls& window, Terminal& t) {
  // Loaded whether or not the window opens, since the feed and its log also work without it. It
  // comes before ShowPlotWindow, so the window starts on a feed that has its options.
  t.Plot().LoadOptions(t.ForRun.Plot);
  if (t.ForRun.Plot.open) ShowPlotWindow(window, t);
}
