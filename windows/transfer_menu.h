#pragma once
// File transfers in the main window: the edit line's "Send files" rows (one radio choice of
// how a "*file" send goes out), and "Receive files..." (Ctrl+Shift+Y) in the window's menu.

struct TMainControls;
class Terminal;

void AddTransferMenu(TMainControls& window, Terminal& engine);
