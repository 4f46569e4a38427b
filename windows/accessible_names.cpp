/*
 * Gives the controls of both windows their spoken names and descriptions from two fixed tables.
 * Each public function builds the rows for one window and passes them to Apply, which writes them
 * straight to the controls. No table or pointer is kept afterwards, so a control made later gets
 * nothing from an earlier call. The controls in a table must exist by then, because Apply uses
 * each pointer without a null check.
 */
#include "windows/accessible_names.h"

#include "platform/forms/forms.h"
#include "windows/main_controls.h"
#include "windows/settings_controls.h"

namespace {

// A control's name (nullptr: its caption or label is its name; a label's name while its caption
// is empty) and what is said of it while it has no tip.
struct Spoken {
  forms::TControl* control;
  const char* name;
  const char* description;
};

void Apply(std::initializer_list<Spoken> rows) {
  for (const Spoken& row : rows) {
    if (row.name != nullptr) row.control->SetAccessibleName(row.name);
    row.control->SetAccessibleDescription(row.description);
  }
}

}  // namespace

// Edits and memos have no caption of their own here, so they need a name. Label1 and Label2 get
// one too, as their captions are set at run time and can be empty. Label1's description counts
// only until TLineWatch::Show gives that label a hint.
void NameMainControls(TMainControls& form) {
  Apply({
      {form.Button1, nullptr, "Open the port and start receiving"},
      {form.Button2, nullptr, "Close the port"},
      {form.Label1, "State", "The connection's state"},
      {form.Label2, "Action", "What was done last"},
      {form.Button3, nullptr, "Send the edit line to the port"},
      {form.Edit1, "Line to send", "A line that starts with * sends the file it names"},
      {form.Memo1, "Received text", "What the device sends, cut into packets"},
      {form.Label3, nullptr, "The title of the pane of received text"},
      {form.Button4, nullptr, "Change the port and line settings"},
      {form.Memo2, "Sent text", "The lines sent to the device"},
      {form.Label4, nullptr, "The title of the pane of sent text"},
      {form.Button5, "Tab stop", "Does nothing; a place in the tab order"},
      {form.Button6, nullptr, "About vovaredu"},
      {form.Label5, nullptr, "A line to send that starts with * sends a file"},
  });
}

// The group box is the one row with its own name; the others are spoken by their caption or label.
void NameSettingsControls(TSettingsControls& form) {
  Apply({
      {form.LabeledEdit1, nullptr, "The serial port to open, such as COM1 or a device path"},
      {form.LabeledEdit2, nullptr, "Speed and framing, such as baud=115200 parity=N data=8 stop=1"},
      {form.Button1, nullptr, "Use these settings"},
      {form.Button2, nullptr, "Leave the settings as they were"},
      {form.LabeledEdit5, nullptr,
       "The longest a packet collects bytes before it is shown, in milliseconds"},
      {form.LabeledEdit6, nullptr, "The character added to every line sent, as its code"},
      {form.GroupBox1, "Capture file", "Where every received packet is also written"},
      {form.LabeledEdit4, nullptr, "The name of the capture file"},
      {form.LabeledEdit3, nullptr, "The folder of the capture file"},
      {form.CheckBox1, nullptr, "Write every received packet to the capture file"},
      {form.Button3, nullptr, "Put back the default settings"},
      {form.CheckBox2, nullptr, "Keep these settings in the settings file"},
  });
}
