#pragma once
// Break and the modem lines of the running port: a break of kBreakMs, DTR and RTS as the user
// sets them, a DTR pulse that resets a board, and the four input lines as the port reports them.
// Timed by TickCount: LineTick ends a break or a pulse once its time has passed, and reads the
// input lines again. A port without modem lines (a pseudo-terminal) is shown as such.

#include <cstdint>
#include <string>

inline constexpr std::uint32_t kBreakMs = 250;
inline constexpr std::uint32_t kDtrPulseMs = 100;

struct TLineControl {
  void* Port = nullptr;          // the stream's handle this state belongs to; nullptr: none yet
  bool HasModemLines = false;    // the port reported its input lines
  bool NoModemLines = false;     // the port said it has none (50): nothing to show, DTR/RTS inert
  bool LinesNotToldYet = false;  // a served port whose server has not told its lines (997)
  std::uint32_t Inputs = 0;      // MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON, as last read
  bool Dtr = true;               // the output lines as last set (a port raises both when opened)
  bool Rts = true;
  bool RtsByDriver = false;  // RTS/CTS flow: RTS is the driver's
  bool BreakOn = false;      // a break is under way since BreakStart, for BreakMs
  std::uint32_t BreakStart = 0;
  std::uint32_t BreakMs = kBreakMs;
  bool Pulsing = false;  // DTR is down for a pulse since PulseStart
  std::uint32_t PulseStart = 0;
};
