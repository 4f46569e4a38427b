#pragma once
// The settings dialog's controls, in declaration order, as what names them for a screen reader
// reaches them without the dialog (Unit2.h).

namespace forms {
class TButton;
class TCheckBox;
class TGroupBox;
class TLabeledEdit;
}  // namespace forms

struct TSettingsControls {
  forms::TLabeledEdit* LabeledEdit1 = nullptr;  // PortName; drops down the ports present
  forms::TLabeledEdit* LabeledEdit2 = nullptr;  // SettingsLine
  forms::TButton* Button1 = nullptr;            // Ok
  forms::TButton* Button2 = nullptr;            // Cancel
  forms::TLabeledEdit* LabeledEdit5 = nullptr;  // ReadTimeoutMs
  forms::TLabeledEdit* LabeledEdit6 = nullptr;  // TerminalChar as a decimal byte code
  forms::TGroupBox* GroupBox1 = nullptr;
  forms::TLabeledEdit* LabeledEdit4 = nullptr;  // OutputFileName
  forms::TLabeledEdit* LabeledEdit3 = nullptr;  // OutputDirectory
  forms::TCheckBox* CheckBox1 = nullptr;        // WriteAllReceived
  forms::TButton* Button3 = nullptr;            // Default settings
  forms::TCheckBox* CheckBox2 = nullptr;        // save or delete the settings file on OK
};
