#pragma once
// A pane's context menu: copy, select all, find, clear and save (the options follow it, from
// option_items.h).

namespace forms {
class TMemo;
}

// Adds the pane menu to `pane`.
void AddPaneMenu(forms::TMemo* pane);

// Asks for the text to find (when `ask`, or when none was given yet) and selects its next place
// in `pane` (its place before the selection, `backward`); tells when the pane does not hold it.
void FindInPane(forms::TMemo* pane, bool ask, bool backward);
// Saves the text `pane` shows to a file chosen in the save dialog; a file that cannot be
// written raises the I/O error.
void SavePane(forms::TMemo* pane);
