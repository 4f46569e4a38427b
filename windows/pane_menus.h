#pragma once
// The main window's context menus and keys beyond its designed controls: on each pane copy,
// select all, find, clear, save and the view options; Up and Down in the edit line; Ctrl+Q.

namespace forms {
class TMemo;
}
class TForm1;

// Adds the pane menu to `pane`.
void AddPaneMenu(forms::TMemo* pane);
// Adds the keys of the window and the edit line.
void AddWindowKeys(TForm1* form);

// Asks for the text to find (when `ask`, or when none was given yet) and selects its next place
// in `pane` (its place before the selection, `backward`); tells when the pane does not hold it.
void FindInPane(forms::TMemo* pane, bool ask, bool backward);
// Saves the text `pane` shows to a file chosen in the save dialog; a file that cannot be
// written raises the I/O error.
void SavePane(forms::TMemo* pane);
