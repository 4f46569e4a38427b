#pragma once
// Connection control: starting and stopping the one connection, the command states and the
// status reports.

#include <cstdint>

#include "engine/port_stream.h"
#include "platform/rtl/ansi_string.h"
#include "platform/rtl/short_string.h"

struct TConnectionState {
  bool Running;                       // Start was pressed and Stop has not run since
  bool PortOpen;                      // the stream opened and the capture file was prepared
  TPortStream PortStream;             // the device, open for reading and writing
  std::int32_t LastError;             // the IoResult the engine kept last
  std::uint32_t TotalReceived;        // bytes received since Start, modulo 2^32
  std::uint32_t LastCountShown;       // TotalReceived when the last count line went to a pane
  bool CountMode;                     // the panes switched from packets to count lines
  rtl::AnsiString PendingPacket;      // bytes received and not yet flushed
  std::uint32_t PendingStart;         // TickCount right after the pending packet's first byte
  rtl::ShortString<255> LogPath;      // the capture file of this connection
  std::int32_t OpenError;             // the code of the open that failed at the last Start, or 0
};

extern TConnectionState ConnectionState;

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
};

// Start: running, configure the device, open the stream, prepare the capture file, report.
void StartConnection();
// Stop: timer off, flush what is pending, close the stream, report.
void StopConnection();
// Configures the device named by PortName and opens it as PortStream.
void OpenPort();
// Closes PortStream when it is open.
void ClosePort();
// Enables the four commands of the main window from Running.
void UpdateCommandStates();
// Writes a report to the caption, the state line, the action line and the file hint.
// A kind above skOpenError changes nothing.
void ReportStatus(std::uint32_t kind);
