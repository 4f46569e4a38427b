#pragma once
// What the main window tells about the connection: the caption, the state line, the action
// line and the file hint, and which of the four commands are enabled.

#include <cstdint>

// The reports of ReportStatus.
enum StatusKind : std::uint32_t {
  skStopped = 0,
  skStarted = 1,
  skLineSent = 2,
  skSendError = 3,
  skReceiveError = 4,
  skByteCount = 5,
  skDiskError = 6,
  skOpenError = 7,  // "open error " + OpenError: the Start could not open the port
  skSending = 8,    // "sending " + SendDone + " of " + SendTotal + " bytes": a long send's progress
  skSendWaiting = 9,      // the same + ", waiting for the device": it has taken nothing for a while
  skSettingsError = 10,   // "settings error " + SettingsError: the device runs on what it took
  skWaitingForPort = 11,  // "recv error " + LastError + "; waiting for " + PortName
  skReconnected = 12,     // "Reconnected : " + PortName
  skSendCancelled = 13,   // "send error 995, " + SendDone + " of " + SendTotal + " bytes sent"
  skSendBusy = 14,        // "a file is being sent": a line cannot go out meanwhile
  skConnecting = 15,    // "connecting to " + PortName: a port on another machine, while Start waits
  skTextLogError = 16,  // "disk error " + LastError: the text log could not be written
  skSendTextError = 17,  // SendTextError: where and why a typed line cannot be read
  skLineError = 18,      // LineAction + " error " + LineError + ": " + its words: a break or
                         // modem-line call failed
  skWaitingToOpen = 19,  // "open error " + OpenError + "; waiting for " + PortName
  skBreakSent = 20,      // "break sent, " + BreakHeldMs + " ms"
};
