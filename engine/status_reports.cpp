/*
 * Turns a report kind into what the main window shows, reading the text's numbers and names from
 * Settings and ConnectionState at the moment of the call. The caller therefore stores the error
 * code or byte count first and reports afterwards. ReportStatus updates the action line's tip
 * through CodeHint, then writes the line itself. Only the started and stopped reports also touch
 * the caption, state line and file hint, so a later error leaves "Started : ..." standing. Command
 * enabling is separate and follows the Running flag alone.
 */
#include "engine/status.h"

#include "engine/terminal.h"

#include <string>

#include "engine/error_words.h"
#include "platform/rtl/int_text.h"
#include "platform/win32/port_names.h"

namespace {

std::string SendProgressText(const TConnectionState& c) {
  return "sending " + std::to_string(c.SendDone) + " of " + std::to_string(c.SendTotal) + " bytes";
}

// Only the first byte counts. The cast keeps bytes above 127 positive where char is signed: 0xC8
// shows as 200, not -56.
std::string TerminalCharText(const TSettings& settings) {
  if (settings.TerminalChar.length == 0) return "NONE";
  return " ASCII " + rtl::IntToStr(static_cast<unsigned char>(settings.TerminalChar.chars[0]));
}

}  // namespace

// The tip of the action line: what the code it shows means, in words.
std::string Terminal::CodeHint(std::uint32_t kind) const {
  const TConnectionState& c = ConnectionState;
  switch (kind) {
    case skSendError:
    case skReceiveError: return ErrorCodeWords(c.LastError, ErrorSource::Port);
    // LastError serves port and capture file alike, so the kind decides which source its code is
    // explained for.
    case skDiskError: return ErrorCodeWords(c.LastError, ErrorSource::CaptureFile);
    case skOpenError:
    case skWaitingToOpen: return ErrorCodeWords(c.OpenError, ErrorSource::Port);
    case skLineError: return ErrorCodeWords(c.LineError, ErrorSource::Port);
    // An empty text is a real answer: for a kind that sets the tip, it clears the words of an
    // earlier error.
    default: return {};
  }
}

void Terminal::ReportStatus(std::uint32_t kind) {
  const TConnectionState& c = ConnectionState;
  MainView& view = View();
  // The kinds left out keep the present tip. After "recv error 5", skWaitingForPort changes the
  // line, yet the tip still explains code 5. skTextLogError is left out because its case sets its
  // own tip.
  if (kind <= skOpenError || kind == skSendTextError || kind == skLineError ||
      kind == skWaitingToOpen || kind == skBreakSent) {
    // Told per byte while counting: the tip is set only when it changes.
    std::string hint = CodeHint(kind);
    if (hint != actionTip_) {
      actionTip_ = hint;
      view.SetActionTip(hint);
    }
  }
  switch (kind) {
    case skStopped:
      view.ShowDesignedCaption();
      view.ShowState("Stopped");
      view.ShowAction("");
      view.EnableFileHint(false);
      break;
    case skStarted:
      view.ShowCaption(Settings.PortName.str());
      // A raw TCP port takes no line settings: showing them would claim what never applied.
      view.ShowState("Started : " + Settings.PortName.str() +
                     (win32posix::IsRawTcpPortName(Settings.PortName.str())
                          ? " (raw TCP, no line settings)"
                          : " " + Settings.SettingsLine.str()));
      view.ShowAction("Read Timeout= " + rtl::UIntToStr(Settings.ReadTimeoutMs) +
                      " ms; TerminalChar= " + TerminalCharText(Settings));
      view.EnableFileHint(true);
      break;
    case skLineSent: view.ShowAction("Line sent"); break;
    case skSendError: view.ShowAction("send error " + rtl::IntToStr(c.LastError)); break;
    case skReceiveError: view.ShowAction("recv error " + rtl::IntToStr(c.LastError)); break;
    case skByteCount: view.ShowAction("recv bytes " + rtl::UIntToStr(c.TotalReceived)); break;
    case skDiskError: view.ShowAction("disk error " + rtl::IntToStr(c.LastError)); break;
    case skOpenError: view.ShowAction("open error " + rtl::IntToStr(c.OpenError)); break;
    case skSending: view.ShowAction(SendProgressText(c)); break;
    case skSendWaiting: view.ShowAction(SendProgressText(c) + ", waiting for the device"); break;
    case skSettingsError:
      view.ShowAction("settings error " + rtl::IntToStr(c.SettingsError));
      break;
    case skWaitingForPort:
      view.ShowAction("recv error " + rtl::IntToStr(c.LastError) + "; waiting for " +
                      Settings.PortName.str());
      break;
    case skReconnected: view.ShowAction("Reconnected : " + Settings.PortName.str()); break;
    case skSendCancelled:
      view.ShowAction("send error 995, " + std::to_string(c.SendDone) + " of " +
                      std::to_string(c.SendTotal) + " bytes sent");
      break;
    case skSendBusy: view.ShowAction("a file is being sent"); break;
    case skConnecting: view.ShowAction("connecting to " + Settings.PortName.str()); break;
    case skTextLogError:
      view.ShowAction("disk error " + rtl::IntToStr(c.LastError));
      // The tip must be stored as well as shown. Otherwise the next byte count would compare its
      // empty hint with a stale empty actionTip_, find no change and leave this text up.
      actionTip_ = "The text log " + UserOptions.TextLog + " cannot be written. " +
                   ErrorCodeWords(c.LastError, ErrorSource::File);
      view.SetActionTip(actionTip_);
      break;
    case skSendTextError: view.ShowAction(c.SendTextError); break;
    case skLineError:
      view.ShowAction(c.LineAction + " error " + ErrorCodeWords(c.LineError, ErrorSource::Port));
      break;
    case skWaitingToOpen:
      view.ShowAction("open error " + rtl::IntToStr(c.OpenError) + "; waiting for " +
                      Settings.PortName.str());
      break;
    case skBreakSent:
      view.ShowAction("break sent, " + std::to_string(c.BreakHeldMs) + " ms");
      break;
    // An unknown kind also fails the tip condition above, so nothing in the window changes.
    default: break;
  }
}

void Terminal::UpdateCommandStates() {
  const bool running = ConnectionState.Running;
  MainView& view = View();
  view.EnableCommand(Command::Start, !running);
  view.EnableCommand(Command::Stop, running);
  view.EnableCommand(Command::Send, running);
  view.EnableCommand(Command::SettingsDialog, !running);
  // This runs on every call while running, not just on the change to it. A packet still wanted
  // must be flushed before the call.
  if (running) ConnectionState.ForgetPendingPacket();
}

void Terminal::TellIfOptionsNotSaved(bool written) {
  if (written || toldNotSaved_) return;
  // Set before the message is shown, so a call arriving meanwhile stays quiet. A later successful
  // write does not clear it; Reset does, with the rest of the room state.
  toldNotSaved_ = true;
  View().ShowMessage("vovaredu cannot write its options file " + UserOptionsFile().Path() +
                     ".\nThe options and the sent lines are kept only until it closes.");
}
