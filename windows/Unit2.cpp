#include "windows/Unit2.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/int_text.h"
#include "platform/rtl/short_string.h"
#include "platform/win32/port_list.h"
#include "windows/accessible_names.h"

using namespace forms;

TForm2* Form2 = nullptr;

namespace {

TLabeledEdit* MakeEdit(TWinControl* parent, const char* label, int labelWidth, int left, int top,
                       int width, int tabOrder) {
  auto* edit = new TLabeledEdit(parent);
  edit->SetBounds(left, top, width, 21);
  edit->SetTabOrder(tabOrder);
  edit->SetLabel(label, labelWidth);
  return edit;
}

TButton* MakeButton(TForm* form, const char* caption, int left, int top, int width, int tabOrder) {
  auto* button = new TButton(form);
  button->SetBounds(left, top, width, 25);
  button->SetTabOrder(tabOrder);
  button->SetCaption(caption);
  return button;
}

TCheckBox* MakeCheckBox(TWinControl* parent, const char* caption, int left, int top, int width,
                        int tabOrder) {
  auto* box = new TCheckBox(parent);
  box->SetBounds(left, top, width, 17);
  box->SetTabOrder(tabOrder);
  box->SetCaption(caption);
  return box;
}

// The ports present as the dialog opens, to pick from instead of typing a device path; then the
// ports on other machines started on before, newest first (remembered, never probed).
std::vector<TEditSuggestion> PortsPresent(const std::vector<std::string>& networkPorts) {
  std::vector<TEditSuggestion> items;
  for (const win32posix::SerialPort& port : win32posix::ListSerialPorts()) {
    items.push_back({port.Name, port.Description});
  }
  for (const std::string& name : networkPorts) items.push_back({name, "used before"});
  return items;
}

// Whether the user wants the settings file kept for the rest of the run: they saved it, or
// answered "Keep the file" once. OK with the save box unticked then leaves it alone without
// asking again (the box opens unticked at every opening, so the question came at every OK).
bool keepSettingsFile = false;

// Forgets the dialog of an opening when the opening ends, also through an error.
struct CurrentDialog {
  explicit CurrentDialog(TForm2* dialog) { Form2 = dialog; }
  ~CurrentDialog() { Form2 = nullptr; }
};

}  // namespace

TForm2::TForm2(TSettings& settings, const std::vector<std::string>& networkPorts)
    : Settings(settings) {
  SetCaption("settings");
  SetClientSize(408, 355);
  SetPosition(290, 175);
  SetFont(TFont{});

  LabeledEdit1 = MakeEdit(this, "Comm port name :", 85, 112, 16, 57, 0);
  LabeledEdit1->SetSuggestions(PortsPresent(networkPorts));
  LabeledEdit1->SetNarrow();  // 57 pixels as designed: port names are told whole in its tip
  LabeledEdit2 = MakeEdit(this, "Settings Line :", 67, 112, 40, 273, 1);
  Button1 = MakeButton(this, "Ok", 16, 320, 75, 2);
  Button1->ModalResult = mrOk;
  Button2 = MakeButton(this, "Cancel", 104, 320, 75, 3);
  Button2->ModalResult = mrCancel;
  LabeledEdit5 = MakeEdit(this, "Read Timeout ms :", 89, 256, 180, 121, 4);
  LabeledEdit6 =
      MakeEdit(this, "Terminal Char (ASCII Code, for example EOF=26) :", 237, 256, 204, 41, 5);
  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetBounds(16, 72, 369, 97);
  GroupBox1->SetTabOrder(6);
  LabeledEdit4 = MakeEdit(GroupBox1, "Output Filename :", 83, 120, 64, 121, 0);
  LabeledEdit3 = MakeEdit(GroupBox1, "Output Directory :", 83, 120, 40, 121, 1);
  CheckBox1 = MakeCheckBox(GroupBox1, "Write All received in This FIle :", 32, 16, 209, 2);
  Button3 = MakeButton(this, "Default settings", 16, 272, 105, 7);
  CheckBox2 = MakeCheckBox(this, "Save this Settings on Disk", 16, 248, 377, 8);
  SetDefaultButton(Button1);
  SetCancelButton(Button2);
  SetBorderStyle(bsDialog);

  CheckBox1->OnClick = [this](TObject* sender) { CheckBox1Click(sender); };
  Button3->OnClick = [this](TObject* sender) { Button3Click(sender); };
  NameSettingsControls(*this);
}

void ShowSettingsDialog(Terminal& terminal, const forms::TForm& mainWindow) {
  const auto dialog = std::make_unique<TForm2>(terminal.Settings, terminal.NetworkPortsUsed);
  const CurrentDialog current(dialog.get());
  // The designed place is 52 pixels right of and 14 above the main window's designed place; the
  // dialog keeps that distance from wherever the main window is now, so it opens over it.
  dialog->SetPosition(std::max(mainWindow.OuterLeft() + 52, 0),
                      std::max(mainWindow.OuterTop() - 14, 0));
  dialog->DoCreate();
  FillDialog(*dialog);
  if (dialog->ShowModal() != mrOk) return;
  CommitDialog(*dialog);
  if (dialog->CheckBox2->Checked()) {
    SaveSettings(terminal.Settings);
    keepSettingsFile = true;
    return;
  }
  // The box starts unticked at every opening, so OK alone would remove a saved file: it is
  // removed only when the user says so.
  if (keepSettingsFile || !rtl::FileExists(SettingsFileName)) return;
  const std::string question = std::string("Delete the settings file \"") + SettingsFileName +
                               "\"? The settings stay in use until vovaredu ends. Keeping it "
                               "is not asked again until then.";
  if (Application->Ask(question, {"&Delete", "Keep the file"}, 1) == 0) {
    DeleteSettingsFile();
  } else {
    keepSettingsFile = true;
  }
}

void ForgetSettingsFileChoice() { keepSettingsFile = false; }

void FillDialog(TForm2& dialog) {
  const TSettings& Settings = dialog.Settings;
  dialog.LabeledEdit1->SetText(Settings.PortName.view());
  dialog.LabeledEdit2->SetText(Settings.SettingsLine.view());
  dialog.LabeledEdit3->SetText(Settings.OutputDirectory.view());
  dialog.LabeledEdit4->SetText(Settings.OutputFileName.view());
  dialog.LabeledEdit5->SetText(rtl::UIntToStr(Settings.ReadTimeoutMs));
  dialog.LabeledEdit6->SetText(
      Settings.TerminalChar.length == 0
          ? std::string()
          : rtl::IntToStr(static_cast<unsigned char>(Settings.TerminalChar.chars[0])));
  dialog.CheckBox1->SetChecked(Settings.WriteAllReceived);
  dialog.LabeledEdit3->SetEnabled(Settings.WriteAllReceived);
  dialog.LabeledEdit4->SetEnabled(Settings.WriteAllReceived);
  dialog.CheckBox2->SetCaption(std::string("Save this settings in a File \"") + SettingsFileName +
                               "\"");
}

void CommitDialog(TForm2& dialog) {
  TSettings& Settings = dialog.Settings;
  // A field the user left alone gives back its bytes as they were; the cut at 255 bytes never
  // splits a character the user typed.
  Settings.PortName.AssignText(dialog.LabeledEdit1->Text());
  Settings.SettingsLine.AssignText(dialog.LabeledEdit2->Text());
  Settings.OutputDirectory.AssignText(dialog.LabeledEdit3->Text());
  Settings.OutputFileName.AssignText(dialog.LabeledEdit4->Text());
  // Every value the field holds is accepted back, negative decimals as their 32-bit pattern.
  Settings.ReadTimeoutMs = rtl::StrToUInt32(dialog.LabeledEdit5->Text());
  rtl::ShortString<255> terminal{};
  terminal.AssignText(dialog.LabeledEdit6->Text());
  std::string text = terminal.str();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  if (text.empty()) {
    Settings.TerminalChar.length = 0;
  } else {
    const char byte = static_cast<char>(static_cast<std::uint8_t>(rtl::StrToInt(text)));
    Settings.TerminalChar = std::string_view(&byte, 1);
  }
  Settings.WriteAllReceived = dialog.CheckBox1->Checked();
}

void TForm2::CheckBox1Click(TObject*) {
  CommitDialog(*this);
  FillDialog(*this);
}

void TForm2::Button3Click(TObject*) {
  SetDefaultSettings(Settings);
  FillDialog(*this);
  CommitDialog(*this);
}
