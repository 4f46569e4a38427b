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
  bool BreakOn = false;      // a break is under way since BreakStart
  std::uint32_t BreakStart = 0;
  bool Pulsing = false;  // DTR is down for a pulse since PulseStart
  std::uint32_t PulseStart = 0;
};

extern TLineControl LineControl;

// Holds the line in break for kBreakMs (LineTick ends it and tells "break sent, N ms"). False,
// with "break error ", the code and its words on the action line, when the port refused (50 on
// a pseudo-terminal, which has no break); also while not running or a break runs.
bool SendBreak();
// Sets DTR or RTS; false with "DTR error " / "RTS error " and the code when the port refused
// (50 on a port without modem lines, 87 for RTS under RTS/CTS flow).
bool SetDtr(bool on);
bool SetRts(bool on);
// Drops DTR for kDtrPulseMs, then raises it again (LineTick): the reset of many boards.
bool PulseDtr();
// Follows the port: a newly opened stream is asked for its lines and output state; a break or
// pulse whose time has passed ends; the input lines are read again. True when what the window
// shows of the lines changed.
bool LineTick();
// Whether LineTick has work: a break or a pulse runs, or the port has input lines to watch.
bool LineTickNeeded();
// Ends a break or pulse at once (the port is about to close) and forgets the port.
void EndLineActions();

// What the window shows: "CTS● DSR○ DCD○ RI○" (on, off), "no modem lines", or "" (no port).
std::string InputLinesText();
// The same in words, for a tip: "Input lines: CTS on, DSR off, DCD off, RI off".
std::string InputLinesWords();
