#pragma once
// The menu items that turn the user's options on and off, one for each row of the options table,
// in the menus the table names.

struct TMainControls;
class Terminal;

void AddOptionItems(TMainControls& window, Terminal& engine);
