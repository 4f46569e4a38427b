#pragma once
// Context menus and keys of a control: TMenuItem rows added to a control show in the menu that
// the right button (or the menu key) opens on it, and their key works while it has the focus.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/types.h"

namespace forms {

class TControl;

struct TMenuItem {
  std::string Caption;        // "-" makes a separator
  std::string ShortCut;       // a key in Qt's portable text, e.g. "Ctrl+F"; empty: none
  std::string OtherShortCut;  // a second key for the same item (Ctrl+= beside Ctrl++); not shown
  // Where the key works: while the control has the focus, or anywhere in its window.
  enum class Scope { Control, Window } KeyScope = Scope::Control;
  std::function<bool()> Checked;  // set: the item shows a check mark, read when the menu opens
  // Not empty: the item is one choice of the items with this group name, shown as a radio item
  // (with Checked telling which one is chosen).
  std::string RadioGroup;
  // Set: whether the item shows a check box at all, read when the menu opens (a row that
  // sometimes is an on/off choice); unset, every item with Checked shows one.
  std::function<bool()> CheckableNow;
  std::function<bool()> Enabled;  // set: read when the menu opens and when the key is pressed
  std::function<void()> OnClick;
  // Set: the caption, read when the menu opens (Caption is then unused); for rows whose text
  // follows the program's state (a macro's name). An empty text hides the row; its key stays.
  std::function<std::string()> CaptionNow;
};

// What a menu item shows now, for tests and for the menu itself (hidden rows are left out).
struct TMenuItemState {
  std::string Caption;
  std::string ShortCut;
  bool Checkable = false;
  bool Checked = false;
  bool Enabled = true;
  bool Radio = false;  // one choice of a group, shown as a radio item
};

// Adds `item` to the context menu of `control` (the control's own default menu is replaced).
void AddMenuItem(TControl& control, TMenuItem item);
// Adds the key of `item` alone: it runs the item as the menu would (not while disabled), and the
// menu shows no row for it.
void AddKey(TControl& control, TMenuItem item);
// The items of the control's context menu as they would show now.
std::vector<TMenuItemState> MenuItems(const TControl& control);
// Runs the item with `caption` as a click in the menu would. False when there is no such item
// or it is disabled (then nothing runs).
bool ClickMenuItem(const TControl& control, std::string_view caption);

}  // namespace forms
