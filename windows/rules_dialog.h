#pragma once
// The rules editor: the rules on received lines in a list, each shown with its matches so far,
// with its pattern (plain text or a regular expression), whether it is on, and what it does on
// a match (highlight_colours.h gives the colours a line may show in); add, change, remove, move
// up and down. OK keeps the list in the options file (the counters start again); Cancel forgets
// the changes.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/rules.h"
#include "platform/forms/forms.h"

class Terminal;

class TRulesDialog : public forms::TForm {
 public:
  // `matches`: each rule's matches so far, shown beside it.
  TRulesDialog(std::vector<Rule> rules, std::vector<std::uint64_t> matches);

  forms::TListBox* ListBox1;          // the rules in their order
  forms::TLabeledEdit* LabeledEdit1;  // pattern
  forms::TCheckBox* CheckBox1;        // on
  forms::TCheckBox* CheckBox2;        // a regular expression
  forms::TLabeledEdit* LabeledEdit2;  // send
  forms::TLabeledEdit* LabeledEdit3;  // mark in the text log
  forms::TCheckBox* CheckBox3;        // stop the capture
  forms::TCheckBox* CheckBox4;        // stop the connection
  forms::TCheckBox* CheckBox5;        // tell on the action line
  forms::TLabel* Label1;              // "Highlight"
  forms::TComboBox* ComboBox1;        // the colour of the line in the received pane, or none
  forms::TButton* Button1;            // Add
  forms::TButton* Button2;            // Change
  forms::TButton* Button3;            // Remove
  forms::TButton* Button4;            // Up
  forms::TButton* Button5;            // Down
  forms::TButton* Button6;            // OK
  forms::TButton* Button7;            // Cancel

  const std::vector<Rule>& Rules() const { return rules_; }

 private:
  // The rule the controls describe, or nullopt after telling the user what is wrong.
  std::optional<Rule> EditedRule();
  void ShowList(int chosen);
  void ShowChosen();
  void Move(int by);

  std::vector<Rule> rules_;
  std::vector<std::uint64_t> matches_;  // beside rules_; a new or changed rule has none
};

// The dialog of the current opening (null between openings).
extern TRulesDialog* RulesDialog;

// Opens the editor on the rules; on OK they are stored and used from then on.
void EditRules(Terminal& terminal);
