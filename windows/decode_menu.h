#pragma once
// The received pane's "Decode as" rows: one radio row per decoder (none, Modbus RTU and ASCII,
// NMEA 0183, SLIP, COBS, frames ending in a byte). The choice is stored as the user's option.

struct TMainControls;
class Terminal;

void AddDecodeMenu(TMainControls& window, Terminal& engine);
