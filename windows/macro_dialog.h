#pragma once
// The macro editor: the user's macros in a list, with a name, a text (escapes stand for their
// bytes) and an optional repeat interval each; add, change, remove, move up and down. OK keeps
// the list in the options file; Cancel forgets the changes.

#include <optional>
#include <vector>

#include "engine/send_options.h"
#include "platform/forms/forms.h"

class Terminal;

class TMacroDialog : public forms::TForm {
 public:
  explicit TMacroDialog(std::vector<TMacro> macros);

  forms::TListBox* ListBox1;          // the macros by name, in their order
  forms::TLabeledEdit* LabeledEdit1;  // name
  forms::TLabeledEdit* LabeledEdit2;  // text
  forms::TLabeledEdit* LabeledEdit3;  // repeat every ... ms, empty or 0: once
  forms::TButton* Button1;            // Add
  forms::TButton* Button2;            // Change
  forms::TButton* Button3;            // Remove
  forms::TButton* Button4;            // Up
  forms::TButton* Button5;            // Down
  forms::TButton* Button6;            // OK
  forms::TButton* Button7;            // Cancel

  const std::vector<TMacro>& Macros() const { return macros_; }

 private:
  // The macro the edits describe, or nullopt after telling the user what is wrong.
  std::optional<TMacro> EditedMacro();
  void ShowList(int chosen);
  void ShowChosen();
  void Move(int by);

  std::vector<TMacro> macros_;
};

// The dialog of the current opening (null between openings).
extern TMacroDialog* MacroDialog;

// Opens the editor on the user's macros; on OK they are stored (a repeat under way stops, as
// the rows may have moved).
void EditMacros(Terminal& terminal);
