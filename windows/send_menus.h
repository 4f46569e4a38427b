#pragma once
// The edit line's context menu beyond the edit's own rows and the switches of the options table
// (escapes, hex input): how a typed line ends (from the settings, none, CR, LF, CR LF). The
// choice is stored as the user's option.

struct TMainControls;
class Terminal;

// Adds the rows to the context menu of the form's edit line.
void AddEditLineMenu(TMainControls& window, Terminal& engine);
