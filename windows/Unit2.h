#pragma once
// The settings dialog: edits the live settings record directly.

#include <string>
#include <vector>

#include "engine/settings.h"
#include "platform/forms/forms.h"

class Terminal;

class TForm2 : public forms::TForm {
 public:
  // `settings` is the record the dialog edits; `networkPorts` the ports on other machines used
  // before, offered after the ports present.
  TForm2(TSettings& settings, const std::vector<std::string>& networkPorts);

  TSettings& Settings;

  forms::TLabeledEdit* LabeledEdit1;  // PortName; drops down the ports present
  forms::TLabeledEdit* LabeledEdit2;  // SettingsLine
  forms::TButton* Button1;            // Ok
  forms::TButton* Button2;            // Cancel
  forms::TLabeledEdit* LabeledEdit5;  // ReadTimeoutMs
  forms::TLabeledEdit* LabeledEdit6;  // TerminalChar as a decimal byte code
  forms::TGroupBox* GroupBox1;
  forms::TLabeledEdit* LabeledEdit4;  // OutputFileName
  forms::TLabeledEdit* LabeledEdit3;  // OutputDirectory
  forms::TCheckBox* CheckBox1;        // WriteAllReceived
  forms::TButton* Button3;            // Default settings
  forms::TCheckBox* CheckBox2;        // save or delete the settings file on OK

  void CheckBox1Click(forms::TObject* sender);
  void Button3Click(forms::TObject* sender);
};

// The dialog of the current opening (null between openings).
extern TForm2* Form2;

// One complete opening: a fresh dialog, filled, shown modally; on OK committed and then the
// settings file saved (CheckBox2 ticked), or, with the box unticked, an existing file deleted
// when the user says so. Once the user saved it or said "Keep the file", it is kept without a
// question for the rest of the run. The dialog is discarded in every case. It opens over
// `mainWindow`, where the design places it beside the main window.
void ShowSettingsDialog(Terminal& terminal, const forms::TForm& mainWindow);
// The run's answer forgotten: the next OK with the box unticked asks again (process start).
void ForgetSettingsFileChoice();
// The record -> controls. Ticking CheckBox1 from here runs its click handler (a commit).
void FillDialog(TForm2& dialog);
// Controls -> the record, field by field; a conversion error raises EConvertError and leaves the
// failing field and the later ones as they were.
void CommitDialog(TForm2& dialog);
