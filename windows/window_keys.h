#pragma once
// The main window's keys beyond its designed controls: F5 Start, Shift+F5 Stop, Ctrl+Comma
// Settings and F1 About (each told in its button's tip), Esc and the window's "Cancel send" item
// for a send under way, Ctrl+Q to close; Up and Down in the edit line walk the sent lines.

struct TMainControls;
class Terminal;

void AddWindowKeys(TMainControls& window, Terminal& engine);
