#pragma once
// The state of the one connection, shared by the connection, receive, capture and transmit
// routines. A default-constructed record is the state at process start.

#include <cstdint>
#include <string>

#include "engine/port_stream.h"
#include "platform/rtl/ansi_string.h"
#include "platform/win32/win32.h"

struct TConnectionState {
  bool Running = false;              // Start was pressed and Stop has not run since
  bool PortOpen = false;             // the stream opened and the capture file was prepared
                                     // (kept while waiting for the port)
  TPortStream PortStream;            // the device, open for reading and writing
  std::int32_t LastError = 0;        // the IoResult the engine kept last
  std::uint32_t TotalReceived = 0;   // bytes received since Start, modulo 2^32
  std::uint32_t LastCountShown = 0;  // TotalReceived when the last count line went to a pane
  bool CountMode = false;            // the panes switched from packets to count lines
  rtl::AnsiString PendingPacket;     // bytes received and not yet flushed ...
  std::uint64_t PendingDropped = 0;  // ... after this many that a long packet let go of as it
                                     // grew: captured and logged already ...
  bool PendingShown = false;         // ... and in the received pane, whose last line the rest
                                     // continues (every packet shown)
  std::uint32_t PendingStart = 0;    // TickCount right after the pending packet's first byte
  SYSTEMTIME PendingTime{};          // the wall clock read there, for the packet's time stamp
  std::uint32_t PendingSilence = 0;  // ms from the byte before (or Start) to that first byte
  std::uint32_t LastByteTick = 0;    // TickCount after the last byte read, or at Start
  std::string LogPath;               // the capture file of this connection, never cut
  std::int32_t OpenError = 0;        // the code of the open that failed at the last Start, or 0
  bool Sending = false;              // a send is under way; a second one is refused
  std::uint64_t SendDone = 0;        // bytes of the send under way the device has taken ...
  std::uint64_t SendTotal = 0;       // ... out of this many
  std::int32_t SettingsError = 0;    // why the device did not take the settings line, or 0
  bool WaitingForPort = false;       // the device went away; the stream is closed until it returns
  std::string DevicePath;            // what PortName named at Start: only that is opened again
  std::uint32_t LastAttempt = 0;     // TickCount of the last attempt to open it again
  std::string SendTextError;         // why the typed line cannot be read, and where
  std::string LineAction;            // the break or modem-line action that failed last ...
  std::int32_t LineError = 0;        // ... and its code
  std::uint32_t BreakHeldMs = 0;     // how long the last break held the line
  std::uint32_t SendBusyToldAt = 0;  // TickCount when a refused send was last told ...
  bool SendBusyTold = false;         // ... while the send under way runs

  bool PacketPending() const { return !PendingPacket.empty() || PendingDropped != 0; }
  void ForgetPendingPacket() {
    PendingPacket.clear();
    PendingDropped = 0;
    PendingShown = false;
  }
};
