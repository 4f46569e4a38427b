/*
 * Drives the serial line's break, DTR and RTS and follows its input lines. LineControl holds what
 * is known of one port handle; when the handle changes, FollowPort starts it afresh. A break or
 * DTR pulse only begins in its own call and returns at once; LineTick ends it once its time is up,
 * so ticks must go on while LineTickNeeded says so. EndLineActions has to run while the stream is
 * still open, to release a line held at that moment.
 */
#include "engine/line_control.h"

#include <array>

#include "engine/terminal.h"
#include "platform/win32/win32.h"

namespace {

struct InputLine {
  DWORD bit;
  const char* name;
};
constexpr std::array kInputLines{InputLine{MS_CTS_ON, "CTS"}, InputLine{MS_DSR_ON, "DSR"},
                                 InputLine{MS_RLSD_ON, "DCD"}, InputLine{MS_RING_ON, "RI"}};

}  // namespace

// A port counts only while the connection runs, is not waiting for its device and has an open
// stream; otherwise callers get nullptr and do nothing.
HANDLE Terminal::PortNow() const {
  const TConnectionState& c = ConnectionState;
  return c.Running && !c.WaitingForPort && c.PortStream.IsOpen() ? c.PortStream.Handle() : nullptr;
}

// Call it with the system call as its argument and nothing between: the error code is read here
// and another system call could overwrite it.
bool Terminal::Told(bool done, const char* action) {
  if (done) return true;
  ConnectionState.LineAction = action;
  ConnectionState.LineError = static_cast<std::int32_t>(GetLastError());
  ReportStatus(skLineError);
  return false;
}

// Reads the input lines; false when they could not be read (a port without modem lines says so).
bool Terminal::ReadInputs(HANDLE port) {
  DWORD lines = 0;
  if (GetCommModemStatus(port, &lines)) {
    LineControl.HasModemLines = true;
    LineControl.Inputs = lines;
    return true;
  }
  const DWORD error = GetLastError();
  LineControl.HasModemLines = false;
  // These two errors are told apart because one is final and the other is not: not supported stops
  // the asking, while pending makes LineTick ask again. After any other error both flags are
  // false, and the lines are not read again until a port is followed anew.
  LineControl.NoModemLines = error == ERROR_NOT_SUPPORTED;
  LineControl.LinesNotToldYet = error == ERROR_IO_PENDING;
  return false;
}

// A stream opened anew (Start, or the device back): what it has and how its lines stand.
void Terminal::FollowPort(HANDLE port) {
  // Forgets a break or pulse of the former handle, so that its end is not sent to the new one.
  LineControl = TLineControl{};
  LineControl.Port = port;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (GetCommState(port, &dcb)) {
    // Anything but disabled counts as on, handshake included.
    LineControl.Dtr = dcb.fDtrControl != DTR_CONTROL_DISABLE;
    LineControl.RtsByDriver = dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    LineControl.Rts = dcb.fRtsControl != RTS_CONTROL_DISABLE;
  }
  ReadInputs(port);
}

// The port to act on, followed; nullptr (and nothing told) while none runs.
HANDLE Terminal::ActionPort() {
  HANDLE port = PortNow();
  if (port && port != LineControl.Port) FollowPort(port);
  return port;
}

bool Terminal::SendBreak(std::uint32_t ms) {
  HANDLE port = ActionPort();
  // A second break while one is held is refused, so it cannot move the first one's start.
  if (!port || LineControl.BreakOn) return false;
  if (!Told(SetCommBreak(port), "break")) return false;
  LineControl.BreakOn = true;
  LineControl.BreakStart = GetTickCount();
  LineControl.BreakMs = ms;
  return true;
}

bool Terminal::EndBreak() {
  HANDLE port = PortNow();
  if (!port || !LineControl.BreakOn) return false;
  // Cleared before the call, so a failure is reported once and not again at each tick.
  LineControl.BreakOn = false;
  if (!Told(ClearCommBreak(port), "break")) return false;
  // Tells the time really held, which can exceed the time asked for because the end waits for a
  // tick.
  ConnectionState.BreakHeldMs = GetTickCount() - LineControl.BreakStart;
  ReportStatus(skBreakSent);
  return true;
}

bool Terminal::SetDtr(bool on) {
  HANDLE port = ActionPort();
  if (!port) return false;
  if (!Told(EscapeCommFunction(port, on ? SETDTR : CLRDTR), "DTR")) return false;
  LineControl.Dtr = on;
  // An explicit setting overrides a pulse under way; otherwise LineTick would raise DTR again
  // after the user had switched it off.
  LineControl.Pulsing = false;
  return true;
}

bool Terminal::SetRts(bool on) {
  HANDLE port = ActionPort();
  if (!port) return false;
  if (!Told(EscapeCommFunction(port, on ? SETRTS : CLRRTS), "RTS")) return false;
  LineControl.Rts = on;
  return true;
}

bool Terminal::PulseDtr() {
  HANDLE port = ActionPort();
  if (!port || LineControl.Pulsing) return false;
  if (!Told(EscapeCommFunction(port, CLRDTR), "DTR")) return false;
  LineControl.Dtr = false;
  LineControl.Pulsing = true;
  LineControl.PulseStart = GetTickCount();
  return true;
}

// The result says whether the input lines' text changed, so it compares the text from before with
// the one after.
bool Terminal::LineTick() {
  HANDLE port = PortNow();
  const std::string before = InputLinesText();
  if (!port) {
    LineControl = TLineControl{};
    return InputLinesText() != before;
  }
  if (port != LineControl.Port) FollowPort(port);
  const DWORD now = GetTickCount();
  // A break of 250 ms begun at 1000 ends at the first tick at 1250 or later.
  if (LineControl.BreakOn && now - LineControl.BreakStart >= LineControl.BreakMs) EndBreak();
  if (LineControl.Pulsing && now - LineControl.PulseStart >= kDtrPulseMs) {
    // As with the break, the pulse is over even if raising DTR fails; Dtr then stays false.
    LineControl.Pulsing = false;
    if (Told(EscapeCommFunction(port, SETDTR), "DTR")) LineControl.Dtr = true;
  }
  if (LineControl.HasModemLines || LineControl.LinesNotToldYet) ReadInputs(port);
  return InputLinesText() != before;
}

bool Terminal::LineTickNeeded() const {
  if (LineControl.BreakOn || LineControl.Pulsing) return true;
  HANDLE port = PortNow();
  // A port not yet followed needs one tick to be read at all; after that, ticks go on only while
  // its lines can be read or their state is still pending.
  return port &&
         (port != LineControl.Port || LineControl.HasModemLines || LineControl.LinesNotToldYet);
}

void Terminal::EndLineActions() {
  const TPortStream& stream = ConnectionState.PortStream;
  // Looks at the stream itself and not through PortNow, so the lines are released even if the
  // connection no longer counts as running.
  HANDLE port = stream.IsOpen() ? stream.Handle() : nullptr;
  if (port && port == LineControl.Port) {
    // The port closes next: what it still says does not matter any more.
    if (LineControl.BreakOn) ClearCommBreak(port);
    if (LineControl.Pulsing) EscapeCommFunction(port, SETDTR);
  }
  LineControl = TLineControl{};
}

std::string Terminal::InputLinesText() const {
  // Asked first, because HasModemLines is false in this case too and would give an empty text.
  if (LineControl.NoModemLines) return "no modem lines";
  if (!LineControl.HasModemLines) return {};
  std::string text;
  for (const InputLine& line : kInputLines) {
    if (!text.empty()) text += ' ';
    text += line.name;
    // A filled circle is on, a hollow one off.
    text += (LineControl.Inputs & line.bit) ? "\u25CF" : "\u25CB";
  }
  return text;
}

std::string Terminal::InputLinesWords() const {
  if (LineControl.NoModemLines) return "The port has no modem lines (a pseudo-terminal has none).";
  if (!LineControl.HasModemLines) return {};
  std::string text = "Input lines:";
  for (const InputLine& line : kInputLines) {
    // The colon is last only before the first name, which gives "Input lines: CTS on, DSR off" and
    // so on.
    text += std::string(text.back() == ':' ? " " : ", ") + line.name +
            ((LineControl.Inputs & line.bit) ? " on" : " off");
  }
  return text;
}
