/*
 * Edits the rules on received lines in a modal dialog that works on its own copy. The list picks a
 * rule, ShowChosen copies it into the controls, and EditedRule reads the controls back and checks
 * them before Add or Change stores the result. The rules and their match counts are two parallel
 * vectors, so each step that adds, removes or swaps in one does the same in the other and then
 * rebuilds the list. EditRules hands the copy back to the engine only after OK and only if it
 * differs.
 */
#include "windows/rules_dialog.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/automation.h"
#include "engine/highlight_colours.h"
#include "engine/send_text.h"
#include "engine/terminal.h"

using namespace forms;

TRulesDialog* RulesDialog = nullptr;

namespace {

TLabeledEdit* MakeEdit(TWinControl* parent, const char* label, int top, int tabOrder) {
  auto* edit = new TLabeledEdit(parent);
  edit->SetBounds(288, top, 232, 21);
  edit->SetTabOrder(tabOrder);
  edit->SetLabel(label, 56);
  return edit;
}

TCheckBox* MakeCheck(TWinControl* parent, const char* caption, int left, int top, int width,
                     int tabOrder) {
  auto* box = new TCheckBox(parent);
  box->SetBounds(left, top, width, 17);
  box->SetTabOrder(tabOrder);
  box->SetCaption(caption);
  return box;
}

TButton* MakeButton(TForm* form, const char* caption, int left, int top, int tabOrder) {
  auto* button = new TButton(form);
  button->SetBounds(left, top, 75, 25);
  button->SetTabOrder(tabOrder);
  button->SetCaption(caption);
  return button;
}

// A rule that is off, with pattern ERROR and 3 matches, reads "(off) ERROR   [3]".
std::string ListLine(const Rule& rule, std::uint64_t matches) {
  return std::string(rule.On ? "" : "(off) ") + rule.Pattern + "   [" + std::to_string(matches) +
         "]";
}

}  // namespace

TRulesDialog::TRulesDialog(std::vector<Rule> rules, std::vector<std::uint64_t> matches)
    : rules_(std::move(rules)), matches_(std::move(matches)) {
  // Pads with zeros or cuts, so every index into rules_ is valid in matches_ too; the handlers
  // below rely on that.
  matches_.resize(rules_.size());
  SetCaption("Rules");
  SetClientSize(528, 292);
  ListBox1 = new TListBox(this);
  ListBox1->SetBounds(8, 8, 208, 276);
  ListBox1->SetTabOrder(0);
  LabeledEdit1 = MakeEdit(this, "Pattern", 8, 1);
  CheckBox1 = MakeCheck(this, "On", 288, 36, 48, 2);
  CheckBox2 = MakeCheck(this, "Regular expression", 344, 36, 176, 3);
  LabeledEdit2 = MakeEdit(this, "Send", 60, 4);
  LabeledEdit3 = MakeEdit(this, "Log mark", 88, 5);
  CheckBox3 = MakeCheck(this, "Stop the capture", 228, 116, 140, 6);
  CheckBox4 = MakeCheck(this, "Stop the connection", 376, 116, 144, 7);
  CheckBox5 = MakeCheck(this, "Tell on the action line", 228, 136, 292, 8);
  Label1 = new TLabel(this);
  Label1->SetBounds(228, 163, 56, 13);
  Label1->SetCaption("Highlight");
  ComboBox1 = new TComboBox(this);
  ComboBox1->SetBounds(288, 160, 232, 21);
  ComboBox1->SetTabOrder(9);
  ComboBox1->SetAccessibleName("Highlight");
  // Row 0 is "none", without a colour. EditedRule and ShowChosen count on it being first: index 0
  // stands for an empty Highlight.
  std::vector<TComboItem> colours{{"none", std::nullopt}};
  for (const HighlightColour& colour : kHighlightColours) {
    // The colour is packed with red in the top byte of three: 0xFF8000 gives 255, 128 and 0, as
    // each cast keeps only the low eight bits.
    colours.push_back(
        {std::string(colour.name), TColor::Rgb(static_cast<std::uint8_t>(colour.rgb >> 16),
                                               static_cast<std::uint8_t>(colour.rgb >> 8),
                                               static_cast<std::uint8_t>(colour.rgb))});
  }
  ComboBox1->SetItems(colours);
  Button1 = MakeButton(this, "Add", 228, 192, 10);
  Button2 = MakeButton(this, "Change", 324, 192, 11);
  Button3 = MakeButton(this, "Remove", 420, 192, 12);
  Button4 = MakeButton(this, "Up", 228, 224, 13);
  Button5 = MakeButton(this, "Down", 324, 224, 14);
  Button6 = MakeButton(this, "OK", 324, 259, 15);
  Button6->ModalResult = mrOk;
  Button7 = MakeButton(this, "Cancel", 420, 259, 16);
  Button7->ModalResult = mrCancel;
  SetDefaultButton(Button6);
  SetCancelButton(Button7);
  // Matters when the list starts empty: ShowChosen then changes nothing, and the first rule added
  // would otherwise be off.
  CheckBox1->SetChecked(true);

  ListBox1->OnClick = [this](TObject*) { ShowChosen(); };
  Button1->OnClick = [this](TObject*) {
    // The new rule goes to the end and becomes the chosen one. The controls already show it, so
    // ShowChosen is not needed.
    if (auto rule = EditedRule()) {
      rules_.push_back(std::move(*rule));
      matches_.push_back(0);
      ShowList(static_cast<int>(rules_.size()) - 1);
    }
  };
  Button2->OnClick = [this](TObject*) {
    const int chosen = ListBox1->ItemIndex();
    if (chosen < 0) return;
    if (auto rule = EditedRule()) {
      const auto at = static_cast<std::size_t>(chosen);
      // Compared before the move below overwrites the old rule. Pressing Change without an edit
      // keeps the count; any difference starts it from 0.
      if (!(*rule == rules_[at])) matches_[at] = 0;
      rules_[at] = std::move(*rule);
      ShowList(chosen);
    }
  };
  Button3->OnClick = [this](TObject*) {
    const int chosen = ListBox1->ItemIndex();
    if (chosen < 0) return;
    rules_.erase(rules_.begin() + chosen);
    matches_.erase(matches_.begin() + chosen);
    // The choice stays at the same row, or moves to the new last one. Removing row 2 of three
    // gives min(2, 1) = 1; removing the sole rule gives min(0, -1) = -1, no choice, and ShowChosen
    // then leaves the removed rule's values in the controls, ready to be added again.
    ShowList(std::min(chosen, static_cast<int>(rules_.size()) - 1));
    ShowChosen();
  };
  Button4->OnClick = [this](TObject*) { Move(-1); };
  Button5->OnClick = [this](TObject*) { Move(+1); };
  ShowList(rules_.empty() ? -1 : 0);
  ShowChosen();
  ApplyTabOrder();
}

// Reads the controls into a rule and checks it in steps, stopping at the first problem, so the
// user gets one message at a time. Nothing is stored here; after nullopt the list and the controls
// stay as they were.
std::optional<Rule> TRulesDialog::EditedRule() {
  Rule rule{.On = CheckBox1->Checked(),
            .Regex = CheckBox2->Checked(),
            .Pattern = LabeledEdit1->Text(),
            .Send = LabeledEdit2->Text(),
            .Mark = LabeledEdit3->Text(),
            .StopCapture = CheckBox3->Checked(),
            .StopConnection = CheckBox4->Checked(),
            .Tell = CheckBox5->Checked(),
            .Highlight = ComboBox1->ItemIndex() > 0 ? ComboBox1->Item(ComboBox1->ItemIndex())
                                                    : std::string()};
  if (rule.Pattern.empty()) {
    Application->MessageBox("A rule needs a pattern.");
    return std::nullopt;
  }
  std::string problem;
  // Compiled only as a check, and the outcome is dropped; `problem` receives the words for the
  // message.
  if (!RuleMatcher::Compile(rule, problem)) {
    Application->MessageBox("The pattern cannot be used: " + problem + ".");
    return std::nullopt;
  }
  // Also just a check: the rule keeps the text as typed, with its escapes, so it can be shown and
  // edited again.
  const SendBytes bytes = DecodeEscapes(rule.Send);
  if (!bytes.ok()) {
    Application->MessageBox("The text to send cannot be sent: escape error at " +
                            std::to_string(bytes.errorAt) + ": " + bytes.problem + ".");
    return std::nullopt;
  }
  // On and Regex do not count as actions. A rule with only a highlight passes.
  if (!rule.Tell && rule.Send.empty() && rule.Mark.empty() && !rule.StopCapture &&
      !rule.StopConnection && rule.Highlight.empty()) {
    Application->MessageBox("A rule needs something to do on a match.");
    return std::nullopt;
  }
  return rule;
}

// Rebuilds all rows, since a row's text holds the pattern, the on state and the count. `chosen`
// may be -1 for no choice.
void TRulesDialog::ShowList(int chosen) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < rules_.size(); ++i) lines.push_back(ListLine(rules_[i], matches_[i]));
  ListBox1->SetItems(lines);
  ListBox1->SetItemIndex(chosen);
}

void TRulesDialog::ShowChosen() {
  const int chosen = ListBox1->ItemIndex();
  if (chosen < 0) return;
  const Rule& rule = rules_[static_cast<std::size_t>(chosen)];
  LabeledEdit1->SetText(rule.Pattern);
  CheckBox1->SetChecked(rule.On);
  CheckBox2->SetChecked(rule.Regex);
  LabeledEdit2->SetText(rule.Send);
  LabeledEdit3->SetText(rule.Mark);
  CheckBox3->SetChecked(rule.StopCapture);
  CheckBox4->SetChecked(rule.StopConnection);
  CheckBox5->SetChecked(rule.Tell);
  // A highlight name that matches no row, the empty one included, falls back to row 0.
  int colour = 0;
  for (int i = 1; i < ComboBox1->Count(); ++i) {
    if (ComboBox1->Item(i) == rule.Highlight) colour = i;
  }
  ComboBox1->SetItemIndex(colour);
}

void TRulesDialog::Move(int by) {
  const int chosen = ListBox1->ItemIndex();
  const int to = chosen + by;
  // `chosen` needs its own test: with nothing chosen, Down gives -1 + 1 = 0, which would pass the
  // range test on `to`. Up on the first row and Down on the last do nothing.
  if (chosen < 0 || to < 0 || to >= static_cast<int>(rules_.size())) return;
  std::swap(rules_[static_cast<std::size_t>(chosen)], rules_[static_cast<std::size_t>(to)]);
  std::swap(matches_[static_cast<std::size_t>(chosen)], matches_[static_cast<std::size_t>(to)]);
  // The choice follows the moved rule. The controls are not reloaded, so an edit not yet stored
  // with Change survives the move.
  ShowList(to);
}

void EditRules(Terminal& terminal) {
  Automation& automation = terminal.Automate();
  const RuleSet& now = automation.Rules();
  std::vector<std::uint64_t> matches;
  for (std::size_t i = 0; i < now.Rules().size(); ++i) matches.push_back(now.Matches(i));
  TRulesDialog dialog(now.Rules(), matches);
  // Points to a local object, so it is set only around ShowModal and cleared before the dialog
  // goes out of scope.
  RulesDialog = &dialog;
  const TModalResult result = dialog.ShowModal();
  RulesDialog = nullptr;
  // An OK without a difference skips SetRules, so the match counters keep running. Order counts as
  // a difference, since the vectors are compared element by element.
  if (result != mrOk || dialog.Rules() == now.Rules()) return;
  automation.SetRules(dialog.Rules());
}
