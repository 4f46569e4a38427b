#pragma once
// The main window: the controls through which the engine talks to the user, and the wiring of
// each event to the engine operation that serves it.

#include <cstdint>
#include <memory>

#include "platform/forms/forms.h"
#include "platform/rtl/short_string.h"

class TForm1 : public forms::TForm {
 public:
  TForm1();
  ~TForm1() override;

  // Components, in declaration order.
  forms::TButton* Button1;  // Start
  forms::TButton* Button2;  // Stop
  forms::TLabel* Label1;    // state line
  forms::TLabel* Label2;    // action line
  forms::TButton* Button3;  // Send a line (the default button)
  forms::TEdit* Edit1;      // the edit line
  forms::TMemo* Memo1;      // ReceivedPane
  forms::TLabel* Label3;
  forms::TButton* Button4;  // Settings
  forms::TTimer* Timer1;    // the 5 ms poll timer
  forms::TMemo* Memo2;      // SentPane
  forms::TLabel* Label4;
  forms::TButton* Button5;  // only takes a place in the tab order
  forms::TButton* Button6;  // About
  forms::TOpenDialog* OpenDialog1;
  forms::TLabel* Label5;          // file hint
  forms::TTimer* Timer2;          // the reconnect timer: on only while waiting for the port
  forms::TPortWatch* PortWatch1;  // wakes the receive loop from an idle port

  // Handlers, in declaration order.
  void Button1Click(forms::TObject* sender);
  void Button2Click(forms::TObject* sender);
  void FormCreate(forms::TObject* sender);
  void Button4Click(forms::TObject* sender);
  void Button3Click(forms::TObject* sender);
  void Timer1Timer(forms::TObject* sender);
  void FormClose(forms::TObject* sender, forms::TCloseAction& action);
  void Button6Click(forms::TObject* sender);
  void FormResize(forms::TObject* sender);
  // The window manager framed the window (or framed it anew): the margins are measured again,
  // so that they are those of the window as the user sees it.
  void FormFrameChanged(forms::TObject* sender);
  void Timer2Timer(forms::TObject* sender);
  void ReconnectItemClick();
  void PortWatch1Readable(forms::TObject* sender);

 private:
  void MeasureMargins();

  std::unique_ptr<forms::TTimer> timer_;
  std::unique_ptr<forms::TTimer> reconnectTimer_;
  std::unique_ptr<forms::TOpenDialog> openDialog_;
  std::unique_ptr<forms::TPortWatch> portWatch_;
};

// The main window; valid from the start of its creation on.
extern TForm1* Form1;
// The caption as designed, saved at start-up; the stopped status restores it.
extern rtl::ShortString<255> SavedCaption;
// Pane-layout margins measured from the live window at start-up, and again whenever the window
// manager's frame changes.
extern std::int32_t SideMargin;
extern std::int32_t BottomMargin;

// The caption of the menu item that turns reconnection on and off.
constexpr const char* kReconnectItem = "Reconnect when the device returns";

// The About box text: the program's name, its version and what it is.
const char* AboutText();
