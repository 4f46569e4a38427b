// The macro editor, opened from the window's menu as a user would.

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "engine/terminal.h"
#include "platform/forms/menu.h"
#include "tests/support/main_window_fixture.h"
#include "windows/macro_dialog.h"

namespace {

using testing_support::MainWindowTest;

class MacroDialogTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    CreateMainWindow();
  }
  // Opens the editor from the menu; `act` runs on the open dialog and must close it.
  bool OpenDialogAnd(std::function<void(TMacroDialog&)> act) {
    // Stays false when no dialog came up, so the ASSERT_TRUE around each call also proves that
    // `act` was run.
    bool ran = false;
    // Queued before the click because the click returns only after the dialog is gone; the timer
    // fires in the event loop that runs while the dialog is open. `ran` can be captured by
    // reference for the same reason.
    QTimer::singleShot(0, Form1->Widget(), [&ran, act] {
      if (!MacroDialog) return;
      ran = true;
      act(*MacroDialog);
    });
    EXPECT_TRUE(forms::ClickMenuItem(*Form1, "Macros..."));
    EXPECT_EQ(MacroDialog, nullptr) << "the dialog is gone after every opening";
    return ran;
  }
  static void Fill(TMacroDialog& d, const char* name, const char* text, const char* every) {
    d.LabeledEdit1->SetText(name);
    d.LabeledEdit2->SetText(text);
    d.LabeledEdit3->SetText(every);
  }
  // Loads the options again before reading them, so the result shows what was saved and not what
  // memory still held.
  std::vector<TMacro> Stored() {
    engine->LoadSendOptions();
    return engine->SendOptions.Macros;
  }
};

TEST_F(MacroDialogTest, AddChangeMoveRemoveAndOkKeepTheListPerUser) {
  ASSERT_TRUE(OpenDialogAnd([](TMacroDialog& d) {
    Fill(d, "reset", "\\x12", "");
    d.Button1->Click();  // Add
    Fill(d, "ping", "AT\\r", "500");
    d.Button1->Click();
    Fill(d, "status", "?", "0");
    d.Button1->Click();
    EXPECT_EQ(d.ListBox1->Items(), (std::vector<std::string>{"reset", "ping", "status"}));
    EXPECT_EQ(d.ListBox1->ItemIndex(), 2) << "the one added is chosen";
    // The last added, at index 2, changes places with "ping" at index 1.
    d.Button4->Click();  // Up
    EXPECT_EQ(d.ListBox1->Items(), (std::vector<std::string>{"reset", "status", "ping"}));
    d.ListBox1->SetItemIndex(0);
    d.Button3->Click();  // Remove
    EXPECT_EQ(d.ListBox1->Items(), (std::vector<std::string>{"status", "ping"}));
    EXPECT_EQ(d.LabeledEdit1->Text(), "status") << "the next is chosen and shown";
    // Change works on the chosen row, so "ping" is chosen before the fields are filled; choosing a
    // row afterwards would show that row's own values in them.
    d.ListBox1->SetItemIndex(1);
    Fill(d, "ping", "AT\\r\\n", "5");
    d.Button2->Click();  // Change: a repeat below the least is raised to it
    d.Button5->Click();  // Down: already last, nothing moves
    d.Button6->Click();  // OK
  }));
  // The 5 typed for "ping" comes back as kLeastRepeatMs, while the 0 of "status" stays 0: zero
  // means once and is not raised.
  const std::vector<TMacro> expected{{"status", "?", 0}, {"ping", "AT\\r\\n", kLeastRepeatMs}};
  EXPECT_EQ(engine->SendOptions.Macros, expected);
  EXPECT_EQ(Stored(), expected) << "kept in the options file";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MacroDialogTest, WhatCannotBeAMacroIsToldAndNotAdded) {
  // Each row has a single defect. Positions in the escape error count from 1: in ab\q the
  // backslash is the third character, hence "at 3".
  const struct {
    const char* what;
    const char* name;
    const char* text;
    const char* every;
    std::string told;
  } rows[] = {
      {"no name", "", "x", "", "A macro needs a name."},
      {"a bad escape", "bad", "ab\\q", "",
       "The text cannot be sent: escape error at 3: \\ before \"q\" is no escape (\\\\ sends a "
       "\\)."},
      {"a repeat that is no number", "r", "x", "fast",
       "\"Every ms\" takes a whole number of milliseconds (0: once), not \"fast\"."},
      {"a negative repeat", "r", "x", "-5",
       "\"Every ms\" takes a whole number of milliseconds (0: once), not \"-5\"."},
  };
  for (const auto& row : rows) {
    // The boxes gather over the whole test, so they are emptied for the count of one to hold for
    // each row.
    boxes.clear();
    ASSERT_TRUE(OpenDialogAnd([&row](TMacroDialog& d) {
      Fill(d, row.name, row.text, row.every);
      d.Button1->Click();
      EXPECT_TRUE(d.ListBox1->Items().empty()) << row.what;
      // OK closes the dialog with an empty list, and the refused entry must not slip in that way
      // either.
      d.Button6->Click();
    }));
    ASSERT_EQ(boxes.size(), 1u) << row.what;
    EXPECT_EQ(boxes[0].text, row.told) << row.what;
  }
  EXPECT_TRUE(engine->SendOptions.Macros.empty());
}

TEST_F(MacroDialogTest, CancelForgetsTheChanges) {
  // Gives the dialog something to remove; the final check reloads the options, so this macro must
  // have been saved by SetMacros as well.
  engine->SetMacros({{"keep", "k", 0}});
  ASSERT_TRUE(OpenDialogAnd([](TMacroDialog& d) {
    EXPECT_EQ(d.LabeledEdit1->Text(), "keep") << "the first macro is shown";
    d.Button3->Click();
    d.Button7->Click();  // Cancel
  }));
  EXPECT_EQ(Stored(), (std::vector<TMacro>{{"keep", "k", 0}}));
}

}  // namespace
