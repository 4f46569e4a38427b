// Scripts and rules in the real window (offscreen): the rows of the context menu, the scripts
// run lately, Esc, and the rules dialog.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "engine/automation.h"
#include "engine/highlight_colours.h"
#include "engine/terminal.h"
#include "platform/forms/menu.h"
#include "platform/forms/timer.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"
#include "windows/rules_dialog.h"

namespace {

using testing_support::CapturingWindowTest;
using testing_support::WriteFileBytes;
using Lines = std::vector<std::string>;

// Adds access to the menu's rows and to the script host, and a way to drive the script timer by
// hand.
class ScriptMenuTest : public CapturingWindowTest {
 protected:
  // Returns null when no row has this caption. The pointer leads into `rows_`, so it is valid only
  // until the next call, which fills the list again.
  const forms::TMenuItemState* Row(const std::string& caption) {
    // Read anew on each call, so that Enabled shows the state of this moment.
    rows_ = forms::MenuItems(*Form1);
    for (const forms::TMenuItemState& row : rows_) {
      if (row.Caption == caption) return &row;
    }
    return nullptr;
  }
  // Calls the timer's work directly, so a test does not have to wait for real time to pass.
  void ScriptTick() { Form1->ScriptWatch1->Tick(); }
  ScriptHost& Script() { return engine->Automate().Script(); }
  std::vector<forms::TMenuItemState> rows_;
};

TEST_F(ScriptMenuTest, AScriptChosenInTheMenuRunsAndStaysAmongTheLast) {
  ASSERT_NE(Row("Run a script..."), nullptr);
  EXPECT_FALSE(Row("Run a script...")->Enabled) << "not before Start";
  Start();
  EXPECT_TRUE(Row("Run a script...")->Enabled);
  // The script sends a line, waits for "there" and then sends one character more, which leaves it
  // running until the device answers.
  WriteFileBytes("hello.lua", "sendline('hi') expect_plain('there') send('!')");
  chooserAnswer = folder / "hello.lua";
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, "Run a script..."));
  EXPECT_EQ(chooserShown, 1);
  EXPECT_TRUE(Script().Running());
  EXPECT_TRUE(Form1->ScriptWatch1->Timer()->Enabled()) << "the script timer runs";
  EXPECT_FALSE(Row("Run a script...")->Enabled) << "one script at a time";
  EXPECT_TRUE(Row("Stop the script (Esc)")->Enabled);
  // Satisfies the wait, and the script runs to its end within this call; no tick is needed first.
  Receive("there");
  EXPECT_FALSE(Script().Running());
  EXPECT_EQ(Script().ExitStatus(), 0);
  // Only the start is compared, since the line ending and the "!" follow it.
  EXPECT_EQ(pty.ReceiveWaiting().substr(0, 2), "hi");
  EXPECT_EQ(Form1->Label2->Caption(), "script hello.lua ended");
  // The timer is still on when the script ends; the next tick notices the end and switches it off.
  ScriptTick();
  EXPECT_FALSE(Form1->ScriptWatch1->Timer()->Enabled()) << "and stops once it has ended";

  const std::string recent = "Run " + (folder / "hello.lua");
  ASSERT_NE(Row(recent), nullptr) << "among the scripts run lately";
  // Started again and now waiting for "there", so the window below is destroyed while a script is
  // running.
  EXPECT_TRUE(forms::ClickMenuItem(*Form1, recent));
  EXPECT_TRUE(Script().Running()) << "and runs again from there";
  // Kept across runs in the options file.
  window.reset();
  CreateMainWindow();
  // The script was run twice but is listed once.
  EXPECT_EQ(engine->Automate().RecentScripts(), (Lines{folder / "hello.lua"}));
}

TEST_F(ScriptMenuTest, EscStopsABusyScriptAndTheWindowKeepsAnswering) {
  Start();
  // This loop never ends or waits by itself. That the menu click returns at all shows that a
  // script is interrupted to let the window work.
  WriteFileBytes("busy.lua", "while true do end");
  chooserAnswer = folder / "busy.lua";
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, "Run a script..."));
  ASSERT_TRUE(Script().Running()) << "the loop gave the window its turn";
  // One more turn must neither hang the test nor end the script.
  ScriptTick();
  EXPECT_TRUE(Script().Running());
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, "Cancel send")) << "the Esc row";
  EXPECT_FALSE(Script().Running());
  EXPECT_EQ(Form1->Label2->Caption(), "script busy.lua stopped");
  EXPECT_TRUE(engine->ConnectionState.Running) << "the connection goes on";
}

class RulesDialogTest : public ScriptMenuTest {
 protected:
  // Returns whether `act` ran on an open dialog; `act` has to close it, or the menu click does not
  // return.
  bool OpenDialogAnd(std::function<void(TRulesDialog&)> act) {
    bool ran = false;
    // Queued ahead of the click, so that it fires in the event loop running while the dialog is
    // open.
    QTimer::singleShot(0, Form1->Widget(), [&ran, act] {
      if (!RulesDialog) return;
      ran = true;
      act(*RulesDialog);
    });
    EXPECT_TRUE(forms::ClickMenuItem(*Form1, "Rules..."));
    EXPECT_EQ(RulesDialog, nullptr);
    return ran;
  }
};

TEST_F(RulesDialogTest, RulesMadeInTheDialogActAndShowTheirMatches) {
  ASSERT_TRUE(OpenDialogAnd([](TRulesDialog& d) {
    d.LabeledEdit1->SetText("^ERROR (\\d+)");
    d.CheckBox2->SetChecked(true);  // a regular expression
    d.CheckBox5->SetChecked(true);  // tell
    d.Button1->Click();             // Add
    // The fields keep what the first rule left in them, so both boxes are cleared to make a plain
    // pattern that only sends.
    d.LabeledEdit1->SetText("login:");
    d.CheckBox2->SetChecked(false);
    d.CheckBox5->SetChecked(false);
    d.LabeledEdit2->SetText("root\\r");
    d.Button1->Click();
    // The rule just added moves from second to first place, which makes "login:" rule 1 and the
    // ERROR pattern rule 2.
    d.Button4->Click();  // Up
    d.Button6->Click();  // OK
  }));
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(engine->Automate().Rules().Rules().size(), 2u);
  EXPECT_EQ(engine->Automate().Rules().Rules()[0].Pattern, "login:");
  Start();
  // Each line matches one rule. "ERROR" stands at the start of the second line, which is where ^
  // finds it although it is not the start of the received data.
  Receive("board login: \r\nERROR 3\r\n");
  EXPECT_EQ(pty.Receive(5), "root\r");
  // Rules are numbered from 1 in the order of the list, and the text shown is the part that
  // matched.
  EXPECT_EQ(Form1->Label2->Caption(), "rule 2: ERROR 3");
  ASSERT_TRUE(OpenDialogAnd([](TRulesDialog& d) {
    // The number in brackets counts the matches so far, one for each rule after the data above.
    EXPECT_EQ(d.ListBox1->Items(), (Lines{"login:   [1]", "^ERROR (\\d+)   [1]"}));
    d.ListBox1->SetItemIndex(1);
    // The removal touches the dialog's own list; Cancel drops it, and the engine still has both
    // rules.
    d.Button3->Click();  // Remove
    d.Button7->Click();  // Cancel
  }));
  EXPECT_EQ(engine->Automate().Rules().Rules().size(), 2u) << "Cancel keeps them";
  // Read back from the options file by a new window.
  window.reset();
  CreateMainWindow();
  EXPECT_EQ(engine->Automate().Rules().Rules().size(), 2u);
}

// The colour list in the dialog, worked with the keyboard: a highlight alone is a rule, its
// lines show in the colour in the received pane, and the dialog shows a rule's colour again.
TEST_F(RulesDialogTest, AColourChosenInTheDialogShowsTheMatchingLinesInIt) {
  ASSERT_TRUE(OpenDialogAnd([](TRulesDialog& d) {
    // The cast relies on the colour list being a QComboBox underneath; it gives the test the
    // current text and a target for real key presses.
    auto* list = static_cast<QComboBox*>(d.ComboBox1->Widget());
    EXPECT_EQ(list->currentText().toStdString(), "none");
    // The extra entry is "none", which comes before the colours.
    EXPECT_EQ(list->count(), 1 + static_cast<int>(std::size(kHighlightColours)));
    d.LabeledEdit1->SetText("ERROR");
    // One step down from "none" reaches the first colour.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentText().toStdString(), "red");
    d.Button1->Click();  // Add
    d.Button6->Click();  // OK
  }));
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(engine->Automate().Rules().Rules().size(), 1u);
  EXPECT_EQ(engine->Automate().Rules().Rules()[0].Highlight, "red");
  Start();
  Receive("boot\r\nERROR 3\r\nok\r\n");
  const forms::TMemo& pane = *Form1->Memo1;
  ASSERT_EQ(pane.Lines()[1], "ERROR 3");
  // Just the middle line matches; its neighbours must keep the pane's normal colour, so the
  // highlight does not spill over.
  for (int line = 0; line < 3; ++line) {
    SCOPED_TRACE(pane.Lines()[line]);
    const std::vector<forms::DrawnPiece> pieces = pane.LinePieces(line);
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces[0].style.foreground, line == 1 ? 0xFF6060 : rtl::kPaneColour);
  }
  ASSERT_TRUE(OpenDialogAnd([](TRulesDialog& d) {
    auto* list = static_cast<QComboBox*>(d.ComboBox1->Widget());
    EXPECT_EQ(list->currentText().toStdString(), "red") << "the chosen rule's colour";
    // One step up leads from "red" back to "none", which is stored as an empty Highlight. The rule
    // then needs another action to stay valid, so telling is switched on before Change.
    QTest::keyClick(list, Qt::Key_Up);
    d.CheckBox5->SetChecked(true);  // tell instead
    d.Button2->Click();             // Change
    d.Button6->Click();
  }));
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(engine->Automate().Rules().Rules().size(), 1u);
  EXPECT_EQ(engine->Automate().Rules().Rules()[0].Highlight, "");
  Receive("ERROR 4\r\n");
  EXPECT_EQ(Form1->Label2->Caption(), "rule 1: ERROR 4");
  // The received text ends with a line break, which leaves an empty last line; "ERROR 4" is
  // therefore the one before it.
  const int last = pane.Lines().Count() - 1;
  ASSERT_EQ(pane.Lines()[last - 1], "ERROR 4");
  EXPECT_EQ(pane.LinePieces(last - 1)[0].style.foreground, rtl::kPaneColour);
}

TEST_F(RulesDialogTest, WhatCannotBeARuleIsToldAndNotAdded) {
  // Each row fails for one reason: the first two have telling switched on, so they cannot be
  // refused for lack of an action. "a(b" has three characters, and the position told, 4, is one
  // past its end.
  const struct {
    const char* what;
    const char* pattern;
    bool regex;
    const char* send;
    bool tell;
    const char* told;
  } rows[] = {
      {"no pattern", "", false, "", true, "A rule needs a pattern."},
      {"a pattern PCRE2 refuses", "a(b", true, "", true,
       "The pattern cannot be used: missing closing parenthesis at 4."},
      {"a text to send that cannot be read", "x", false, "\\q", false,
       "The text to send cannot be sent: escape error at 1: "},
      {"nothing to do", "x", false, "", false, "A rule needs something to do on a match."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Emptied so that the count below belongs to this row alone.
    boxes.clear();
    ASSERT_TRUE(OpenDialogAnd([&row](TRulesDialog& d) {
      d.LabeledEdit1->SetText(row.pattern);
      d.CheckBox2->SetChecked(row.regex);
      d.LabeledEdit2->SetText(row.send);
      d.CheckBox5->SetChecked(row.tell);
      d.Button1->Click();
      EXPECT_TRUE(d.ListBox1->Items().empty());
      d.Button7->Click();
    }));
    ASSERT_EQ(boxes.size(), 1u);
    // Compares only as much as `told` holds, because a message may go on after it, as with the
    // escape error whose text is given up to the colon.
    EXPECT_EQ(boxes[0].text.substr(0, std::string(row.told).size()), row.told);
  }
}

}  // namespace
