/*
 * Edits a private copy of the user's macros in a modal dialog and hands it to the engine on OK.
 * The list box index is also the index into macros_, so each change to the vector is followed by
 * ShowList, which rebuilds the rows and sets the selection. ShowChosen carries the selected macro
 * into the edits, and EditedMacro checks the edits and turns them back into a macro. Cancel needs
 * no undo because the engine's list is untouched until EditMacros stores the copy.
 */
#include "windows/macro_dialog.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/send_text.h"
#include "engine/terminal.h"
#include "platform/rtl/int_text.h"

using namespace forms;

TMacroDialog* MacroDialog = nullptr;

namespace {

TLabeledEdit* MakeEdit(TWinControl* parent, const char* label, int left, int top, int width,
                       int tabOrder) {
  auto* edit = new TLabeledEdit(parent);
  edit->SetBounds(left, top, width, 21);
  edit->SetTabOrder(tabOrder);
  edit->SetLabel(label, 56);
  return edit;
}

TButton* MakeButton(TForm* form, const char* caption, int left, int top, int tabOrder) {
  auto* button = new TButton(form);
  button->SetBounds(left, top, 75, 25);
  button->SetTabOrder(tabOrder);
  button->SetCaption(caption);
  return button;
}

}  // namespace

TMacroDialog::TMacroDialog(std::vector<TMacro> macros) : macros_(std::move(macros)) {
  SetCaption("Macros");
  SetClientSize(472, 232);
  ListBox1 = new TListBox(this);
  ListBox1->SetBounds(8, 8, 176, 216);
  ListBox1->SetTabOrder(0);
  LabeledEdit1 = MakeEdit(this, "Name", 256, 8, 208, 1);
  LabeledEdit2 = MakeEdit(this, "Text", 256, 40, 208, 2);
  LabeledEdit3 = MakeEdit(this, "Every ms", 256, 72, 64, 3);
  auto* repeatHint = new TLabel(this);
  repeatHint->SetBounds(328, 76, 136, 13);
  repeatHint->SetCaption("empty or 0: once");
  auto* textHint = new TLabel(this);
  textHint->SetBounds(196, 104, 268, 13);
  textHint->SetCaption("\\r \\n \\t \\e \\0 \\\\ \\xHH; no line end is added");
  Button1 = MakeButton(this, "Add", 196, 128, 4);
  Button2 = MakeButton(this, "Change", 292, 128, 5);
  Button3 = MakeButton(this, "Remove", 388, 128, 6);
  Button4 = MakeButton(this, "Up", 196, 160, 7);
  Button5 = MakeButton(this, "Down", 292, 160, 8);
  Button6 = MakeButton(this, "OK", 292, 199, 9);
  // OK takes macros_ as it stands; text typed in the edits counts only after Add or Change.
  Button6->ModalResult = mrOk;
  Button7 = MakeButton(this, "Cancel", 388, 199, 10);
  Button7->ModalResult = mrCancel;
  SetDefaultButton(Button6);
  SetCancelButton(Button7);

  ListBox1->OnClick = [this](TObject*) { ShowChosen(); };
  Button1->OnClick = [this](TObject*) {
    if (auto macro = EditedMacro()) {
      macros_.push_back(std::move(*macro));
      ShowList(static_cast<int>(macros_.size()) - 1);
    }
  };
  Button2->OnClick = [this](TObject*) {
    const int chosen = ListBox1->ItemIndex();
    if (chosen < 0) return;
    if (auto macro = EditedMacro()) {
      macros_[static_cast<std::size_t>(chosen)] = std::move(*macro);
      ShowList(chosen);
    }
  };
  Button3->OnClick = [this](TObject*) {
    const int chosen = ListBox1->ItemIndex();
    if (chosen < 0) return;
    macros_.erase(macros_.begin() + chosen);
    // The selection stays at the same index, now the next macro, or moves up at the end: removing
    // index 2 of 3 selects 1, and removing the only macro gives -1, no selection.
    ShowList(std::min(chosen, static_cast<int>(macros_.size()) - 1));
    ShowChosen();
  };
  Button4->OnClick = [this](TObject*) { Move(-1); };
  Button5->OnClick = [this](TObject*) { Move(+1); };
  ShowList(macros_.empty() ? -1 : 0);
  ShowChosen();
  ApplyTabOrder();
}

// Checks name, text and interval in that order and reports only the first problem. The edits are
// left alone, so the user can correct them.
std::optional<TMacro> TMacroDialog::EditedMacro() {
  TMacro macro{LabeledEdit1->Text(), LabeledEdit2->Text(), 0};
  if (macro.Name.empty()) {
    Application->MessageBox("A macro needs a name.");
    return std::nullopt;
  }
  // Decoded only to find escape errors; the macro keeps the text as typed, escapes included.
  const SendBytes bytes = DecodeEscapes(macro.Text);
  if (!bytes.ok()) {
    Application->MessageBox("The text cannot be sent: escape error at " +
                            std::to_string(bytes.errorAt) + ": " + bytes.problem + ".");
    return std::nullopt;
  }
  const std::string every = LabeledEdit3->Text();
  std::int32_t ms = 0;
  // An empty field skips the conversion and leaves ms at 0. Refusing negatives here keeps the cast
  // to unsigned below from yielding a huge interval.
  if (!every.empty() && (!rtl::TryStrToInt(every, ms) || ms < 0)) {
    Application->MessageBox("\"Every ms\" takes a whole number of milliseconds (0: once), not \"" +
                            every + "\".");
    return std::nullopt;
  }
  // Zero must stay zero, as it means "once"; a positive value below kLeastRepeatMs is raised to
  // it.
  macro.RepeatMs = ms == 0 ? 0 : std::max(static_cast<std::uint32_t>(ms), kLeastRepeatMs);
  return macro;
}

void TMacroDialog::ShowList(int chosen) {
  std::vector<std::string> names;
  for (const TMacro& macro : macros_) names.push_back(macro.Name);
  ListBox1->SetItems(names);
  ListBox1->SetItemIndex(chosen);
}

// With no selection the edits keep their text, so a macro just removed as the last one can be
// added again.
void TMacroDialog::ShowChosen() {
  const int chosen = ListBox1->ItemIndex();
  if (chosen < 0) return;
  const TMacro& macro = macros_[static_cast<std::size_t>(chosen)];
  LabeledEdit1->SetText(macro.Name);
  LabeledEdit2->SetText(macro.Text);
  LabeledEdit3->SetText(macro.RepeatMs == 0 ? "" : std::to_string(macro.RepeatMs));
}

void TMacroDialog::Move(int by) {
  const int chosen = ListBox1->ItemIndex();
  const int to = chosen + by;
  // Both ends are checked: "Up" on index 0 gives -1. The test of chosen is needed as well, because
  // with no selection "Down" would give index 0 and pass the other two.
  if (chosen < 0 || to < 0 || to >= static_cast<int>(macros_.size())) return;
  std::swap(macros_[static_cast<std::size_t>(chosen)], macros_[static_cast<std::size_t>(to)]);
  ShowList(to);
}

void EditMacros(Terminal& terminal) {
  TMacroDialog dialog(terminal.SendOptions.Macros);
  MacroDialog = &dialog;
  const TModalResult result = dialog.ShowModal();
  MacroDialog = nullptr;
  // An unchanged list returns early, so pressing OK without edits does not stop a repeating macro.
  if (result != mrOk || dialog.Macros() == terminal.SendOptions.Macros) return;
  // The repeat is stopped while its index still refers to the old list.
  terminal.StopMacros();
  terminal.TellIfOptionsNotSaved(terminal.SetMacros(dialog.Macros()));
}
