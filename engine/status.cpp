/*
 * Shows the engine's state in the main window: ReportStatus turns a status kind into captions and
 * a tip, and UpdateCommandStates switches the buttons by whether a connection runs. The kind
 * carries no values of its own; counts and error codes are read from ConnectionState and Settings,
 * so a caller has to set them before it reports.
 */
#include "engine/status.h"

#include <string>

#include "engine/connection_state.h"
#include "engine/error_words.h"
#include "engine/settings.h"
#include "platform/rtl/int_text.h"
#include "windows/Unit1.h"

namespace {

std::string SendProgressText() {
  const TConnectionState& c = ConnectionState;
  return "sending " + std::to_string(c.SendDone) + " of " + std::to_string(c.SendTotal) + " bytes";
}

std::string TerminalCharText() {
  if (Settings.TerminalChar.length == 0) return "NONE";
  // Without the cast, a byte such as 0xFF would show as -1 where char is signed.
  return " ASCII " + rtl::IntToStr(static_cast<unsigned char>(Settings.TerminalChar.chars[0]));
}

// The tip of the action line: what the code it shows means, in words.
std::string CodeHint(std::uint32_t kind) {
  const TConnectionState& c = ConnectionState;
  switch (kind) {
    case skSendError:
    case skReceiveError: return ErrorCodeWords(c.LastError, ErrorSource::Port);
    case skDiskError: return ErrorCodeWords(c.LastError, ErrorSource::CaptureFile);
    case skOpenError: return ErrorCodeWords(c.OpenError, ErrorSource::Port);
    // An empty tip clears the words of an earlier error.
    default: return {};
  }
}

}  // namespace

void ReportStatus(std::uint32_t kind) {
  const TConnectionState& c = ConnectionState;
  // Kinds above skOpenError leave the tip as it is, so the numeric order of the kinds matters: a
  // new kind's value decides whether it replaces the tip.
  if (kind <= skOpenError) {
    // Told per byte while counting: the tip is set only when it changes.
    std::string hint = CodeHint(kind);
    if (hint != Form1->Label2->Hint()) Form1->Label2->SetHint(hint);
  }
  switch (kind) {
    case skStopped:
      // Puts back the window title that skStarted replaces with the port's name.
      Form1->SetCaption(SavedCaption.str());
      Form1->Label1->SetCaption("Stopped");
      Form1->Label2->SetCaption("");
      Form1->Label5->SetEnabled(false);
      break;
    case skStarted:
      Form1->SetCaption(Settings.PortName.str());
      Form1->Label1->SetCaption("Started : " + Settings.PortName.str() + " " +
                                Settings.SettingsLine.str());
      Form1->Label2->SetCaption("Read Timeout= " + rtl::UIntToStr(Settings.ReadTimeoutMs) +
                                " ms; TerminalChar= " + TerminalCharText());
      Form1->Label5->SetEnabled(true);
      break;
    case skLineSent: Form1->Label2->SetCaption("Line sent"); break;
    case skSendError: Form1->Label2->SetCaption("send error " + rtl::IntToStr(c.LastError)); break;
    case skReceiveError:
      Form1->Label2->SetCaption("recv error " + rtl::IntToStr(c.LastError));
      break;
    case skByteCount:
      Form1->Label2->SetCaption("recv bytes " + rtl::UIntToStr(c.TotalReceived));
      break;
    case skDiskError: Form1->Label2->SetCaption("disk error " + rtl::IntToStr(c.LastError)); break;
    case skOpenError: Form1->Label2->SetCaption("open error " + rtl::IntToStr(c.OpenError)); break;
    case skSending: Form1->Label2->SetCaption(SendProgressText()); break;
    case skSendWaiting:
      Form1->Label2->SetCaption(SendProgressText() + ", waiting for the device");
      break;
    case skSettingsError:
      Form1->Label2->SetCaption("settings error " + rtl::IntToStr(c.SettingsError));
      break;
    case skWaitingForPort:
      // Still shows LastError, so the reason for the wait stays visible beside the port's name.
      Form1->Label2->SetCaption("recv error " + rtl::IntToStr(c.LastError) + "; waiting for " +
                                Settings.PortName.str());
      break;
    case skReconnected:
      Form1->Label2->SetCaption("Reconnected : " + Settings.PortName.str());
      break;
    // An unknown kind leaves the captions alone.
    default: break;
  }
}

void UpdateCommandStates() {
  // Button1 and Button4 work only while stopped, Button2 and Button3 only while running.
  const bool running = ConnectionState.Running;
  Form1->Button1->SetEnabled(!running);
  Form1->Button2->SetEnabled(running);
  Form1->Button3->SetEnabled(running);
  Form1->Button4->SetEnabled(!running);
  // Happens on every call made while a connection runs, not just at its start, so an extra call
  // here does more than refresh the buttons.
  if (running) ConnectionState.ForgetPendingPacket();
}
