/*
 * Builds a pane's context menu and carries out its find and save items. AddPaneMenu gives each
 * item an action that holds the pane's pointer, so the pane must outlive its menu; the action runs
 * through Application->Dispatch, which is where an exception thrown by SavePane ends up. The text
 * last searched for and the save dialog belong to the file, not to a pane, so a search begun in
 * one pane can go on in another with F3.
 */
#include "windows/pane_menus.h"

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/error_words.h"
#include "platform/forms/application.h"
#include "platform/forms/input_query.h"
#include "platform/forms/memo.h"
#include "platform/forms/menu.h"
#include "platform/forms/save_dialog.h"
#include "platform/forms/std_controls.h"
#include "platform/rtl/block_file.h"
#include "platform/rtl/errors.h"

using namespace forms;

namespace {

std::string textToFind;    // the text the last search asked for, for every pane
TSaveDialog saveDialog{};  // one dialog, so it opens on the name last chosen

// A menu click runs as every handler does: an error goes to the default error handler.
std::function<void()> Handler(std::function<void()> action) {
  return [action = std::move(action)] { Application->Dispatch(action); };
}

TMenuItem Item(const char* caption, const char* key, std::function<void()> action) {
  TMenuItem item;
  item.Caption = caption;
  item.ShortCut = key;
  item.OnClick = Handler(std::move(action));
  return item;
}

TMenuItem Separator() {
  TMenuItem item;
  item.Caption = "-";
  return item;
}

}  // namespace

// With `ask` false the dialog still opens while no text has been given, so F3 as the first search
// acts like Ctrl+F.
void FindInPane(TMemo* pane, bool ask, bool backward) {
  if (ask || textToFind.empty()) {
    // The dialog edits a copy: cancelling it or emptying the field leaves the last search text for
    // the next F3.
    std::string text = textToFind;
    if (!InputQuery("Find", "Text to find in the pane:", text) || text.empty()) return;
    textToFind = text;
  }
  if (!pane->Find(textToFind, backward)) {
    Application->MessageBox("Cannot find \"" + textToFind + "\".");
  }
}

void SavePane(TMemo* pane) {
  saveDialog.Title = "Save the pane's text";
  if (!saveDialog.Execute()) return;
  // Read after the dialog has closed, so the file gets what the pane holds at that moment, not
  // what it held at the click.
  const std::string text = pane->Text();
  try {
    rtl::RaisingBlockFile file;
    file.CreateOrTruncate(saveDialog.FileName, rtl::kShareRead);
    file.Write(text.data(), text.size());
    // Closed inside the try, so an EInOutError raised here gets the same message as one from
    // creating or writing.
    file.Close();
  } catch (const rtl::EInOutError& error) {
    // The run-time library's words ("Invalid filename") named no cause for a missing folder.
    throw std::runtime_error("The pane's text cannot be saved as \"" + saveDialog.FileName +
                             "\": error " + ErrorCodeWords(error.ErrorCode, ErrorSource::File));
  }
}

void AddPaneMenu(TMemo* pane) {
  TMenuItem copy = Item("Copy", "Ctrl+C", [pane] { pane->CopySelection(); });
  // Asked through a callback, so the item follows the selection as it is at the time of asking.
  copy.Enabled = [pane] { return pane->HasSelection(); };
  AddMenuItem(*pane, std::move(copy));
  AddMenuItem(*pane, Item("Select all", "Ctrl+A", [pane] { pane->SelectAll(); }));
  AddMenuItem(*pane, Separator());
  AddMenuItem(*pane, Item("Find...", "Ctrl+F", [pane] { FindInPane(pane, true, false); }));
  AddMenuItem(*pane, Item("Find next", "F3", [pane] { FindInPane(pane, false, false); }));
  AddMenuItem(*pane, Item("Find previous", "Shift+F3", [pane] { FindInPane(pane, false, true); }));
  AddMenuItem(*pane, Item("Filter lines...", "Ctrl+Shift+F", [pane] { pane->OpenFilterBar(); }));
  AddMenuItem(*pane, Separator());
  AddMenuItem(*pane, Item("Clear", "Ctrl+L", [pane] { pane->Lines().Clear(); }));
  AddMenuItem(*pane, Item("Save as...", "Ctrl+S", [pane] { SavePane(pane); }));
  AddMenuItem(*pane, Separator());  // the options follow (option_items.h)
}
