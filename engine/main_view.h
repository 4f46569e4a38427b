#pragma once
// What the main window shows for the engine, in the engine's words: the status lines, the
// caption, the commands, the panes, the edit line and the dialogs. The engine never reads its
// own state back from it and never sees a control; what schedules the engine is its other port
// (scheduler.h).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/append_style.h"
#include "platform/rtl/lazy_lines.h"

using rtl::AppendStyle;

// The two transcript panes.
enum class Pane { Received, Sent };

// The four commands whose buttons follow the connection's state.
enum class Command { Start, Stop, Send, SettingsDialog };

// One transcript pane's line list.
class PaneLines {
 public:
  virtual ~PaneLines() = default;
  // Lines as a reader sees them.
  virtual int Count() const = 0;
  // Adds `bytes` in `style` (append_style.h): as new last lines (more than one when it holds
  // line breaks), or continuing the last line.
  virtual void Append(std::string_view bytes, const AppendStyle& style) = 0;
  // Adds the lines of `text` in the pane's own style, of which only the newest `newest`, as
  // Append does; a pane that can keeps `text` itself rather than a copy (it is never changed).
  virtual void AppendShared(std::shared_ptr<const std::string> text, int newest) {
    Append(*text, {.newest = newest});
  }
  // The same for lines whose text is made when first read (lazy_lines.h).
  virtual void AppendLazy(std::shared_ptr<const rtl::LazyLines> lines, int newest) {
    Append(lines->Text(), {.newest = newest});
  }
  // Deletes the `count` oldest lines (all of them when fewer).
  virtual void DeleteOldest(int count) = 0;
  virtual void Clear() = 0;
  // The new lines are shown now, without waiting for the message loop.
  virtual void Repaint() = 0;
  // The pane's tip.
  virtual std::string Hint() const = 0;
  virtual void SetHint(std::string_view hint) = 0;
};

class MainView {
 public:
  virtual ~MainView() = default;

  // The status: the window's caption, the state line, the action line and its tip, and the
  // file hint beside the edit line (greyed while stopped).
  virtual void ShowCaption(std::string_view text) = 0;
  virtual void ShowState(std::string_view text) = 0;
  virtual void ShowAction(std::string_view text) = 0;
  virtual void SetActionTip(std::string_view tip) = 0;
  virtual void EnableFileHint(bool enabled) = 0;
  // The caption the window was designed with, shown again (the stopped status).
  virtual void ShowDesignedCaption() = 0;
  virtual void EnableCommand(Command command, bool enabled) = 0;

  virtual PaneLines& PaneOf(Pane pane) = 0;

  // The edit line.
  virtual std::string EditText() const = 0;
  virtual void SetEditText(std::string_view text) = 0;
  virtual void FocusEdit() = 0;

  // Asks the user for a file to send (the dialog opens on the name last chosen); false when
  // the user cancelled.
  virtual bool ChooseFileToSend(std::string& path) = 0;
  // The same, for a transfer: `several` lets the user pick more than one.
  virtual bool ChooseFilesToSend(std::vector<std::string>& paths, bool /*several*/) {
    std::string path;
    if (!ChooseFileToSend(path)) return false;
    paths = {path};
    return true;
  }
  // A plain message box.
  virtual void ShowMessage(std::string_view text) = 0;
};
