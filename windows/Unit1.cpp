/*
 * Builds the main window in code, ties its events to engine calls, and keeps the two text panes
 * laid out as the window changes size. The constructor only creates and connects. Settings,
 * options and the start-up script wait for the create event, which needs the controls, the watches
 * and the run's overrides in place. From then on buttons, timers and the port watch call into the
 * engine, and the line watch is told to follow after each start, stop and reconnect tick. The
 * destructor undoes this in a fixed order, so that the engine closes while its controls still
 * exist.
 */
#include "windows/Unit1.h"

#include <exception>
#include <utility>

#include "engine/automation.h"
#include "engine/cmdline.h"
#include "engine/reconnect.h"
#include "engine/settings.h"
#include "windows/Unit2.h"
#include "windows/accessible_names.h"
#include "windows/decode_menu.h"
#include "windows/option_items.h"
#include "windows/pane_look.h"
#include "windows/pane_menus.h"
#include "windows/plot_window.h"
#include "windows/send_menus.h"
#include "windows/transfer_menu.h"
#include "windows/window_keys.h"

using namespace forms;

TForm1* Form1 = nullptr;
std::int32_t SideMargin = 0;
std::int32_t BottomMargin = 0;

namespace {

// Hands back the control under its own type, so a caller can create, place and store it in one
// expression.
template <class Control>
Control* Place(Control* control, int left, int top, int width, int height, int tabOrder) {
  control->SetBounds(left, top, width, height);
  control->SetTabOrder(tabOrder);
  return control;
}

TLabel* MakeLabel(TForm* form, const char* text, int left, int top, int width) {
  // The -1 keeps labels out of the window's tab sequence, which runs from 0 to 8.
  auto* label = Place(new TLabel(form), left, top, width, 13, -1);
  label->SetCaption(text);
  return label;
}

TButton* MakeButton(TForm* form, const char* text, int left, int top, int width, int height,
                    int tabOrder) {
  auto* button = Place(new TButton(form), left, top, width, height, tabOrder);
  button->SetCaption(text);
  return button;
}

// Both panes start at one size on dark blue and differ in text colour alone: white for received,
// yellow for sent. FormResize takes over the sizes later.
TMemo* MakePane(TForm* form, int left, int top, int tabOrder, TColor fontColor) {
  auto* memo = Place(new TMemo(form), left, top, 233, 161, tabOrder);
  memo->SetColor(TColor::Rgb(0, 0, 128));
  memo->SetFont(TFont{.color = fontColor});
  return memo;
}

}  // namespace

const char* AboutText() {
  // The version macro must be a string literal, since it is joined to its neighbours at compile
  // time. The result has static storage, so the caller never frees it.
  return "vovaredu " VOVAREDU_VERSION
         "\n"
         "A terminal for one serial port: what the device sends, cut into packets by silence.";
}

TForm1::TForm1(RunOverrides overrides)
    : timer_(std::make_unique<TTimer>()),
      reconnectTimer_(std::make_unique<TTimer>()),
      openDialog_(std::make_unique<TOpenDialog>()),
      portWatch_(std::make_unique<TPortWatch>()) {
  Window = this;
  SetCaption("vovaredu");
  SetClientSize(529, 328);
  SetPosition(238, 189);
  SetMinimumSize(532, 266);
  SetFont(TFont{});

  Button1 = MakeButton(this, "Start", 24, 8, 75, 25, 0);
  Button2 = MakeButton(this, "Stop", 24, 48, 75, 25, 1);
  Label1 = MakeLabel(this, "State", 128, 8, 25);
  Label2 = MakeLabel(this, "Action", 128, 24, 30);
  Button3 = MakeButton(this, "Send a line", 24, 280, 75, 25, 2);
  // Anchored to the bottom edge, because FormResize moves just the panes and Label3; the send row
  // has to follow the edge by itself.
  Button3->SetAnchors(akLeft | akBottom);
  Edit1 = Place(new TEdit(this), 112, 280, 289, 21, 3);
  Edit1->SetAnchors(akLeft | akBottom);
  Memo1 = MakePane(this, 272, 104, 4, TColor::Rgb(255, 255, 255));
  Label3 = MakeLabel(this, "Received text", 272, 88, 66);
  Button4 = MakeButton(this, "Settings", 128, 48, 75, 25, 5);
  // A plain pointer to what timer_ owns; the dialog, the reconnect timer and the watches below are
  // shared in the same way. The timer stays off until SetPollTimer turns it on.
  Timer1 = timer_.get();
  Timer1->SetInterval(5);
  Timer1->SetEnabled(false);
  Memo2 = MakePane(this, 24, 104, 6, TColor::Rgb(255, 255, 0));
  Label4 = MakeLabel(this, "Sent text", 24, 88, 42);
  Button5 = MakeButton(this, "Button5", 440, 24, 1, 1, 7);
  Button6 = MakeButton(this, "About", 432, 48, 75, 25, 8);
  OpenDialog1 = openDialog_.get();
  OpenDialog1->Options = ofHideReadOnly | ofFileMustExist | ofEnableSizing | ofDontAddToRecent;
  Label5 = MakeLabel(this, "( * = open file)", 416, 280, 65);
  Label5->SetAnchors(akLeft | akBottom);
  Timer2 = reconnectTimer_.get();
  Timer2->SetInterval(kReconnectIntervalMs);
  Timer2->SetEnabled(false);
  PortWatch1 = portWatch_.get();
  SetDefaultButton(Button3);

  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnResize = [this](TObject* sender) { FormResize(sender); };
  OnFrameChanged = [this](TObject* sender) { FormFrameChanged(sender); };
  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
  Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
  Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };
  Button3->OnClick = [this](TObject* sender) { Button3Click(sender); };
  Button4->OnClick = [this](TObject* sender) { Button4Click(sender); };
  Button6->OnClick = [this](TObject* sender) { Button6Click(sender); };
  Timer1->OnTimer = [this](TObject* sender) { Timer1Timer(sender); };
  Timer2->OnTimer = [this](TObject* sender) { Timer2Timer(sender); };
  PortWatch1->OnReadable = [this](TObject* sender) { PortWatch1Readable(sender); };
  AddPaneMenu(Memo1);
  AddPaneMenu(Memo2);
  AddPlotItems(*this, engine_);
  AddOptionItems(*this, engine_);
  AddPaneLookItems(*this, engine_);
  AddWindowKeys(*this, engine_);
  // The line end in the edit line's menu; break, modem lines and macros in the window's.
  AddEditLineMenu(*this, engine_);
  AddDecodeMenu(*this, engine_);
  AddTransferMenu(*this, engine_);
  lineWatch_ = std::make_unique<TLineWatch>(*this, engine_);
  LineWatch1 = lineWatch_.get();
  scriptWatch_ = std::make_unique<TScriptWatch>(*this, engine_);
  ScriptWatch1 = scriptWatch_.get();
  // The view gets the watches' timers, so this can run only once both watches exist.
  view_.SetWatchTimers(LineWatch1->Timer(), ScriptWatch1->Timer());
  NameMainControls(*this);
  // Must be done before the create event, because FormCreate reads the script and its exit flag
  // from here.
  engine_.ForRun = std::move(overrides);
}

TForm1::~TForm1() {
  // Members die in reverse order of declaration, so the timers would go before engine_. Hence the
  // engine is shut down by hand below, after every source of further events has been silenced.
  Timer1->SetEnabled(false);
  Timer2->SetEnabled(false);
  PortWatch1->Stop();
  // Cleared before the watches are destroyed, so the view keeps no pointer to a timer that is
  // gone.
  view_.SetWatchTimers(nullptr, nullptr);
  lineWatch_.reset();
  scriptWatch_.reset();
  PlotWindow.reset();  // it reads the engine's samples
  // The port closes before the controls the engine shows it in go.
  engine_.Reset();
  // Clears the global only if it names this window; main tests it after the event loop ends.
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::Button1Click(TObject*) {
  engine_.StartConnection();
  LineWatch1->Follow();
}

void TForm1::Button2Click(TObject*) {
  engine_.StopConnection();
  LineWatch1->Follow();
}

void TForm1::FormCreate(TObject*) {
  // Later steps win: defaults come first, the settings file goes over them, and the command line
  // over both.
  SetDefaultSettings(engine_.Settings);
  try {
    LoadSettings(engine_.Settings);
  } catch (const std::exception& error) {
    // A broken settings file is told, and start-up goes on so the window is whole.
    Application->ShowException(error);
  }
  ApplyCommandLine(engine_.Settings);
  engine_.LoadUserOptions();
  engine_.ApplyOptionFlags();
  StartPlot(*this, engine_);
  ApplyPaneLook(*this, engine_);
  engine_.LoadSendOptions();
  engine_.Automate().Load();
  engine_.UpdateCommandStates();
  // Saved before the first status report, since ShowDesignedCaption later puts this text back.
  SavedCaption.AssignText(Caption());
  engine_.ReportStatus(skStopped);
  MeasureMargins();
  // The script comes last, when settings, options and margins are ready for it.
  if (!engine_.ForRun.Script.empty()) {
    ScriptWatch1->RunAtStart(engine_.ForRun.Script, engine_.ForRun.ExitAfterScript);
  }
}

// SideMargin is the sent pane's left edge less half the frame's width; BottomMargin is what lies
// below that pane. With no frame, at the designed 529 by 328, they are 24 and 328 - (104 + 161) =
// 63. Measuring again after a resize gives the same bottom margin while the frame is unchanged.
void TForm1::MeasureMargins() {
  SideMargin = Memo2->Left() - (Width() - ClientWidth()) / 2;
  BottomMargin = Height() - (Memo2->Top() + Memo2->Height());
}

void TForm1::Button4Click(TObject*) {
  if (engine_.ConnectionState.Sending) return;  // not while a send runs
  ShowSettingsDialog(engine_, *this);
}

void TForm1::Button3Click(TObject*) { engine_.SendLine(); }

void TForm1::Timer1Timer(TObject*) { engine_.PollTick(); }

void TForm1::FormClose(TObject*, TCloseAction&) {
  // The close action is left as it came, so closing goes on either way.
  if (engine_.ConnectionState.Running) engine_.StopConnection();
}

void TForm1::Button6Click(TObject*) { Application->MessageBox(AboutText()); }

void TForm1::Timer2Timer(TObject*) {
  engine_.ReconnectTick();
  LineWatch1->Follow();
}

// Splits the width into two equal panes and three margins. With a margin of 24 and a width of 529,
// each pane gets (529 - 72) / 2 = 228, rounded down, and the received pane starts at 228 + 48 =
// 276. Heights follow BottomMargin: at height 400 they are 400 - 63 - 104 = 233.
void TForm1::FormResize(TObject*) {
  const int m = SideMargin;
  const int w = (Width() - 3 * m) / 2;
  Memo2->SetWidth(w);
  Memo1->SetLeft(Memo2->Width() + 2 * m);
  Memo1->SetWidth(w);
  Label3->SetLeft(Memo1->Left());
  Memo1->SetHeight(Height() - BottomMargin - Memo2->Top());
  Memo2->SetHeight(Memo1->Height());
}

void TForm1::FormFrameChanged(TObject*) { MeasureMargins(); }

void TForm1::PortWatch1Readable(TObject*) { engine_.PortReadable(); }
