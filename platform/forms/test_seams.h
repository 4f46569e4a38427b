#pragma once
// Hooks through which tests answer the boxes and the file chooser without blocking, and read
// what they showed. Only tests set them; with no hook set the real dialog is shown.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace forms {

class TOpenDialog;
class TSaveDialog;

struct InputQueryShown {
  std::string caption;
  std::string prompt;
  std::string value;  // the text the edit started with
};

struct MessageBoxShown {
  std::string title;
  std::string text;
  bool stopIcon = false;  // the default error handler's box; a plain box has no icon
};

void SetMessageBoxHookForTesting(std::function<void(const MessageBoxShown&)> hook);

struct QuestionShown {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;  // captions, "&" before the access key
  int defaultButton = 0;             // what Enter and Esc choose
};

// Returns the index of the button the test chose.
void SetQuestionHookForTesting(std::function<int(const QuestionShown&)> hook);

// Returns the chosen file name, or nullopt for Cancel; with ofAllowMultiSelect, the names
// chosen one a line.
void SetOpenDialogHookForTesting(
    std::function<std::optional<std::string>(const TOpenDialog&)> hook);

// Returns the file name to save to, or nullopt for Cancel.
void SetSaveDialogHookForTesting(
    std::function<std::optional<std::string>(const TSaveDialog&)> hook);

// Returns the text typed into the box, or nullopt for Cancel.
void SetInputQueryHookForTesting(
    std::function<std::optional<std::string>(const InputQueryShown&)> hook);

// How many milliseconds ProcessMessages lets pass before it looks for messages again (1 by
// default); tests set 0 so that every call handles what waits.
void SetMessageCheckIntervalForTesting(int milliseconds);

// The clock, in milliseconds, by which the panes pace their drawing (at most one drawing a
// frame); nullptr: the steady clock.
void SetPaneClockForTesting(std::function<std::int64_t()> clock);

// Called with every new line a pane tells assistive technology of (UTF-8), whether or not a
// screen reader listens; nullptr: told only while one does.
void SetPaneNewsHookForTesting(std::function<void(const std::string&)> hook);

// The frame the window system is taken to draw around every form from now on, in pixels (all
// zero: no frame). Live forms see the change at once, as they would a window manager's.
void SetFrameMarginsForTesting(int left, int top, int right, int bottom);
// Back to the frame the window system reports.
void ResetFrameMarginsForTesting();

}  // namespace forms
