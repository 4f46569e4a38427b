#pragma once
// The panes' look and the text log, from each pane's context menu: start or stop the text log,
// and the font size keys (Ctrl+Plus, Ctrl+Minus, Ctrl+0), which size both panes' text. The hex
// view draws in a fixed-pitch face, so its columns line up.

struct TMainControls;
class Terminal;

// The caption of the pane menu item that starts and stops the text log.
inline constexpr const char* kTextLogItem = "Log the view to a text file\u2026";

// Adds the items to both panes' menus (after the options).
void AddPaneLookItems(TMainControls& window, Terminal& engine);
// Gives both panes the font the options ask for: the chosen size, and a fixed-pitch face while
// the hex view is on.
void ApplyPaneLook(TMainControls& window, Terminal& engine);
// Starts the text log in a file chosen in the save dialog, or stops it when it runs.
void ToggleTextLog(Terminal& terminal);
