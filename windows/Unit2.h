#pragma once
// The settings dialog: edits the live settings record directly.

#include <string>
#include <vector>

#include "engine/settings.h"
#include "platform/forms/forms.h"
#include "windows/settings_controls.h"

class Terminal;

class TForm2 : public forms::TForm, public TSettingsControls {
 public:
  // `settings` is the record the dialog edits; `networkPorts` the ports on other machines used
  // before, offered after the ports present.
  TForm2(TSettings& settings, const std::vector<std::string>& networkPorts);

  TSettings& Settings;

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
