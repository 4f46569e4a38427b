// The settings dialog, opened from the main window's Settings button as a user would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/network_ports.h"
#include "engine/settings.h"
#include "engine/terminal.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"
#include "windows/Unit2.h"

namespace {

using testing_support::MainWindowTest;
using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::UsbStrings;

// Drives the settings dialog through the real main window, so each test covers the path from the
// Settings button to the engine's record. A test seeds engine->Settings, opens the dialog with
// OpenDialogAnd, works the fields inside the callback and leaves by OK, Cancel or Close.
// Afterwards it checks the record, the message boxes, the questions asked and the settings file.
// The checks on the record come after the opening because a commit happens while the dialog is
// still up. The callback has to close the dialog, or the click that opened it does not return.
class SettingsDialogTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, then the window is created: OpenDialogAnd clicks a button
    // of Form1 and needs it to exist.
    MainWindowTest::SetUp();
    CreateMainWindow();
  }
  // Clicks engine->Settings; `act` runs on the open dialog and must close it. Returns whether it
  // ran.
  bool OpenDialogAnd(std::function<void(TForm2&)> act) {
    bool ran = false;
    // The timer is queued before the click because the click returns only once the dialog is
    // closed. The zero delay makes it fire in the dialog's own event loop, when Form2 is set. With
    // no dialog, the callback leaves `ran` false and the caller's ASSERT_TRUE fails.
    QTimer::singleShot(0, Form1->Widget(), [&ran, act] {
      if (!Form2) return;
      ran = true;
      act(*Form2);
    });
    Form1->Button4->Click();
    EXPECT_EQ(Form2, nullptr) << "the dialog is discarded after every opening";
    return ran;
  }
  static void Ok(TForm2& d) { d.Button1->Click(); }
  static void Cancel(TForm2& d) { d.Button2->Click(); }
};

TEST_F(SettingsDialogTest, DesignedDialog) {
  // The ASSERT_TRUE matters here and in the tests below: the expectations sit inside the callback,
  // so without it a dialog that never opened would pass unnoticed.
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    EXPECT_EQ(d.Caption(), "settings");
    EXPECT_EQ(d.ClientWidth(), 408);
    EXPECT_EQ(d.ClientHeight(), 355);
    EXPECT_EQ(d.LabeledEdit1->LabelCaption(), "Comm port name :");
    EXPECT_EQ(d.LabeledEdit6->LabelCaption(), "Terminal Char (ASCII Code, for example EOF=26) :");
    EXPECT_EQ(d.LabeledEdit3->Parent(), d.GroupBox1);
    EXPECT_EQ(d.LabeledEdit4->Left(), 120);
    EXPECT_EQ(d.LabeledEdit4->Top(), 64);
    EXPECT_EQ(d.CheckBox1->Parent(), d.GroupBox1);
    EXPECT_EQ(d.CheckBox2->Caption(), "Save this settings in a File \"VOVAREDU_V2_SETTINGS.DAT\"");
    EXPECT_EQ(d.Button3->Caption(), "Default settings");
    Cancel(d);
  }));
}

// The dialog opens over the main window, where the design puts it relative to it, wherever the
// main window has been moved.
TEST_F(SettingsDialogTest, OpensOverTheMainWindowWhereverItIs) {
  // Two positions tell an offset from a fixed place: 238,189 must give 290,175 and 700,420 must
  // give 752,406.
  for (const auto& [left, top] : {std::pair{238, 189}, std::pair{700, 420}}) {
    Form1->SetPosition(left, top);
    ASSERT_TRUE(OpenDialogAnd([left, top](TForm2& d) {
      EXPECT_EQ(d.OuterLeft(), left + 52);
      EXPECT_EQ(d.OuterTop(), top - 14);
      Cancel(d);
    }));
  }
}

// Every control of both windows has what a screen reader says of it: a name (the designed
// caption, an edit's label, or one given where there is none) and a description (its tip, or a
// sentence where it has none).
TEST_F(SettingsDialogTest, EveryControlOfBothWindowsHasANameAndADescription) {
  // Faults are collected, not asserted one by one, so a single run lists the controls of both
  // windows that lack something.
  std::vector<std::string> unnamed;
  // A std::function, not a plain lambda, because the check calls itself by name for nested
  // containers.
  const std::function<void(const forms::TWinControl&, const std::string&)> check =
      [&](const forms::TWinControl& parent, const std::string& form) {
        for (const auto& control : parent.Controls()) {
          const std::string where = form + " control at " + std::to_string(control->Left()) + "," +
                                    std::to_string(control->Top());
          if (control->AccessibleName().empty()) unnamed.push_back(where + " has no name");
          if (control->AccessibleDescription().empty()) {
            unnamed.push_back(where + " (" + control->AccessibleName() + ") has no description");
          }
          // Only a TWinControl can hold further controls. Descending into it reaches those inside
          // a group box, which the form's own list does not give.
          if (auto* inner = dynamic_cast<const forms::TWinControl*>(control.get())) {
            check(*inner, form);
          }
        }
      };
  check(*Form1, "main window");
  EXPECT_EQ(Form1->Button5->AccessibleName(), "Tab stop") << "not announced as Button5";
  EXPECT_EQ(Form1->Memo1->AccessibleName(), "Received text");
  EXPECT_EQ(Form1->Button1->AccessibleName(), "Start");
  EXPECT_EQ(Form1->Button1->AccessibleDescription(), Form1->Button1->Hint()) << "the tip";
  ASSERT_TRUE(OpenDialogAnd([&](TForm2& d) {
    check(d, "settings");
    EXPECT_EQ(d.LabeledEdit1->AccessibleName(), "Comm port name :") << "its label";
    Cancel(d);
  }));
  // Comparing with an empty vector, rather than testing empty(), makes a failure print the
  // offending entries.
  EXPECT_EQ(unnamed, std::vector<std::string>{});
}

TEST_F(SettingsDialogTest, FillShowsTheRecord) {
  // The largest value of the unsigned 32-bit field: formatted as a signed number it would show as
  // -1.
  engine->Settings.ReadTimeoutMs = 4294967295u;
  const char byte = 26;
  // The record holds the character itself as one raw byte, while the edit shows its code in
  // decimal, here "26".
  engine->Settings.TerminalChar = std::string_view(&byte, 1);
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    EXPECT_EQ(d.LabeledEdit1->Text(), "COM1");
    EXPECT_EQ(d.LabeledEdit2->Text(), "baud=115200 parity=N data=8 stop=1");
    EXPECT_EQ(d.LabeledEdit3->Text(), "IO");
    EXPECT_EQ(d.LabeledEdit4->Text(), "RECEIVED.DAT");
    EXPECT_EQ(d.LabeledEdit5->Text(), "4294967295");
    EXPECT_EQ(d.LabeledEdit6->Text(), "26");
    Cancel(d);
  }));
}

TEST_F(SettingsDialogTest, SaveBoxIsUntickedAtEveryOpening) {
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    d.CheckBox2->SetChecked(true);
    Ok(d);
  }));
  // The file is compared with the memory image of the record, so its size and every byte have to
  // match, not just the fields on show.
  EXPECT_EQ(ReadFileBytes(SettingsFileName),
            std::string(reinterpret_cast<const char*>(&engine->Settings), sizeof engine->Settings))
      << "OK with the box ticked writes the record byte for byte";
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    // The box was ticked at the previous opening, and that tick must not carry over.
    EXPECT_FALSE(d.CheckBox2->Checked());
    Cancel(d);
  }));
  EXPECT_TRUE(PathExists(SettingsFileName)) << "Cancel touches no file";
}

// OK with the box unticked removes a saved file only when the user says so; the fields are taken
// into the settings either way.
TEST_F(SettingsDialogTest, OkWithTheBoxUntickedAsksBeforeDeletingTheFile) {
  const struct {
    const char* what;
    bool fileThere;
    std::optional<int> answer;  // nullopt: Enter
    bool asked, fileAfter;
  } rows[] = {
      {"no file: nothing asked", false, std::nullopt, false, false},
      {"Enter keeps the file", true, std::nullopt, true, true},
      {"Keep the file", true, 1, true, true},
      {"Delete", true, 0, true, false},
  };
  for (const auto& row : rows) {
    const std::string saved = "a settings file the user keeps";
    // The text is no settings record, so a rewrite of the file would show up as changed bytes in
    // the check below.
    if (row.fileThere) testing_support::WriteFileBytes(SettingsFileName, saved);
    // A "keep" is remembered for the rest of the run. Without this reset, the Enter row would
    // silence the question that the next two rows expect.
    ForgetSettingsFileChoice();  // each row a new run
    questions.clear();
    // The answer is an index into the question's buttons: 0 is "&Delete", 1 is "Keep the file".
    questionAnswer = row.answer;
    ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
      d.LabeledEdit5->SetText("77");
      Ok(d);
    }));
    EXPECT_EQ(engine->Settings.ReadTimeoutMs, 77u) << row.what;
    // Put back to another value so that the next row proves its own OK stored 77, instead of
    // finding it left from this one.
    engine->Settings.ReadTimeoutMs = 300;
    // An ASSERT, because questions[0] is read next and must exist.
    ASSERT_EQ(questions.size(), row.asked ? 1u : 0u) << row.what;
    if (row.asked) {
      EXPECT_EQ(questions[0].text,
                "Delete the settings file \"VOVAREDU_V2_SETTINGS.DAT\"? The settings stay in use "
                "until vovaredu ends. Keeping it is not asked again until then.");
      EXPECT_EQ(questions[0].buttons, (std::vector<std::string>{"&Delete", "Keep the file"}));
      EXPECT_EQ(questions[0].defaultButton, 1) << "Enter and Esc keep the file";
    }
    EXPECT_EQ(PathExists(SettingsFileName), row.fileAfter) << row.what;
    if (row.fileAfter) {
      EXPECT_EQ(ReadFileBytes(SettingsFileName), saved) << row.what << ": byte-identical";
    }
    unlink(SettingsFileName);
  }
}

// Once the user saved the file or said to keep it, later OKs keep it without asking: the box
// opens unticked every time, and the question came at every OK.
TEST_F(SettingsDialogTest, AfterASaveOrAKeepOkAsksNoMoreThisRun) {
  const struct {
    const char* what;
    bool saveFirst;  // else the file is there from an earlier run and the user keeps it
  } rows[] = {{"saved in this run", true}, {"kept when asked", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ForgetSettingsFileChoice();
    questions.clear();
    questionAnswer = 1;  // Keep the file
    if (row.saveFirst) {
      ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
        d.CheckBox2->SetChecked(true);
        Ok(d);
      }));
    } else {
      testing_support::WriteFileBytes(SettingsFileName, "from an earlier run");
      // `Ok` itself is the callback: the dialog is confirmed as it opened, with the save box
      // unticked and the file present, which brings up the question once.
      ASSERT_TRUE(OpenDialogAnd(Ok));
      EXPECT_EQ(questions.size(), 1u) << "asked once";
    }
    // Taken before 88 is typed below. The later OKs change the record but not the file, so a file
    // written again would differ from this copy.
    const std::string kept = ReadFileBytes(SettingsFileName);
    questions.clear();
    // Delete is the telling answer: a question asked by mistake would appear in `questions` and
    // also cost the file, which is checked below.
    questionAnswer = 0;  // Delete, were it asked
    for (int again = 0; again < 3; ++again) {
      ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
        d.LabeledEdit5->SetText("88");
        Ok(d);
      }));
    }
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(engine->Settings.ReadTimeoutMs, 88u) << "the fields are still taken";
    ASSERT_TRUE(PathExists(SettingsFileName));
    EXPECT_EQ(ReadFileBytes(SettingsFileName), kept);
    unlink(SettingsFileName);
  }
}

TEST_F(SettingsDialogTest, CaptureBoxAndOutputEditsFollowWriteAllReceived) {
  // Both states are tried because the two output edits have to be enabled and disabled along with
  // the box.
  for (bool on : {true, false}) {
    engine->Settings.WriteAllReceived = on;
    ASSERT_TRUE(OpenDialogAnd([on](TForm2& d) {
      EXPECT_EQ(d.CheckBox1->Checked(), on);
      EXPECT_EQ(d.LabeledEdit3->Enabled(), on);
      EXPECT_EQ(d.LabeledEdit4->Enabled(), on);
      Cancel(d);
    }));
  }
}

TEST_F(SettingsDialogTest, TickingTheCaptureBoxCommitsAtOnceAndCancelKeepsIt) {
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    d.LabeledEdit1->SetText("COM7");
    d.CheckBox1->Click();  // a user's click: commit, then refill
    EXPECT_TRUE(d.LabeledEdit3->Enabled());
    Cancel(d);
  }));
  // Cancel does not roll back. The click on the box had already stored all the fields, including
  // the port name typed just before it.
  EXPECT_TRUE(engine->Settings.WriteAllReceived);
  EXPECT_EQ(engine->Settings.PortName.str(), "COM7");
}

TEST_F(SettingsDialogTest, DefaultSettingsThenCancelLeavesTheDefaults) {
  // Three values that differ from the defaults, so that the reset can be seen in each of them.
  engine->Settings.PortName = "COM9";
  engine->Settings.ReadTimeoutMs = 5;
  engine->Settings.WriteAllReceived = true;
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    // The button resets the record itself and refills the fields from it, which is why the
    // defaults survive the Cancel that follows.
    d.Button3->Click();
    EXPECT_EQ(d.LabeledEdit1->Text(), "COM1");
    EXPECT_FALSE(d.CheckBox1->Checked());
    Cancel(d);
  }));
  EXPECT_EQ(engine->Settings.PortName.str(), "COM1");
  EXPECT_EQ(engine->Settings.ReadTimeoutMs, 300u);
  EXPECT_FALSE(engine->Settings.WriteAllReceived);
}

TEST_F(SettingsDialogTest, TerminalCharTexts) {
  // Leading blanks are skipped and $ marks hexadecimal: $1A is 16 + 10 = 26. Only the low byte is
  // kept: 300 - 256 = 44, -1 becomes 255 and 256 becomes 0. Empty or blank text means no character
  // at all, which is not the same as "0".
  const struct {
    const char* typed;
    int byte;  // -1: none
  } cases[] = {{"", -1},    {"   ", -1}, {"  26", 26}, {"$1A", 26},
               {"300", 44}, {"-1", 255}, {"256", 0},   {"0", 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(OpenDialogAnd([&c](TForm2& d) {
      d.LabeledEdit6->SetText(c.typed);
      Ok(d);
    }));
    EXPECT_TRUE(boxes.empty()) << c.typed;
    // "No character" is a length of 0. The text "0" gives length 1 with a zero byte, so the length
    // has to be checked before the byte.
    if (c.byte < 0) {
      EXPECT_EQ(engine->Settings.TerminalChar.length, 0) << c.typed;
    } else {
      ASSERT_EQ(engine->Settings.TerminalChar.length, 1) << c.typed;
      // The cast is needed because plain char may be signed, and 255 would then compare as -1.
      EXPECT_EQ(static_cast<unsigned char>(engine->Settings.TerminalChar.chars[0]), c.byte)
          << c.typed;
    }
  }
}

TEST_F(SettingsDialogTest, InvalidTerminalCharStopsTheCommitThere) {
  // A file has to exist beforehand: the save box stays unticked, so an OK that got past the bad
  // field would go on to the question of deleting it.
  SaveSettings(engine->Settings);
  const std::string file = ReadFileBytes(SettingsFileName);
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    d.LabeledEdit5->SetText("500");
    // Blanks are accepted before a number but not after it: "  26" passes in the test above, "26 "
    // fails.
    d.LabeledEdit6->SetText("26 ");
    d.CheckBox1->SetChecked(false);
    Ok(d);
  }));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "'26 ' is not a valid integer value.");
  EXPECT_EQ(engine->Settings.ReadTimeoutMs, 500u) << "the step before the failure stored its field";
  EXPECT_EQ(engine->Settings.TerminalChar.length, 0);
  EXPECT_EQ(ReadFileBytes(SettingsFileName), file) << "neither written nor deleted";
}

TEST_F(SettingsDialogTest, EmptyReadTimeoutFailsAfterTheFourTexts) {
  engine->Settings.WriteAllReceived = false;
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    // Longer than the field can hold: the 300 bytes are cut to 255 without any message.
    d.LabeledEdit1->SetText(std::string(300, 'P'));
    d.LabeledEdit2->SetText("baud=9600");
    d.LabeledEdit3->SetText("OUT");
    d.LabeledEdit4->SetText("LOG.BIN");
    // Empty text is an error here, unlike in the terminal character field, where it means none.
    d.LabeledEdit5->SetText("");
    // Valid, yet never stored: the commit takes the four texts, then the read timeout, then this
    // field, and it stops at the first failure. The ticked save box is not acted on either.
    d.LabeledEdit6->SetText("13");
    d.CheckBox2->SetChecked(true);
    Ok(d);
  }));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "'' is not a valid integer value.");
  EXPECT_EQ(engine->Settings.PortName.str(), std::string(255, 'P'));
  EXPECT_EQ(engine->Settings.SettingsLine.str(), "baud=9600");
  EXPECT_EQ(engine->Settings.OutputDirectory.str(), "OUT");
  EXPECT_EQ(engine->Settings.OutputFileName.str(), "LOG.BIN");
  EXPECT_EQ(engine->Settings.ReadTimeoutMs, 300u);
  EXPECT_EQ(engine->Settings.TerminalChar.length, 0);
  EXPECT_FALSE(PathExists(SettingsFileName));
}

TEST_F(SettingsDialogTest, ReadTimeoutTakesEveryValueTheFieldHolds) {
  // The values run over the whole unsigned range. -1 wraps to 4294967295, and $80000000 is 2 to
  // the power 31, 2147483648, one more than a signed 32-bit number can hold.
  const struct {
    const char* typed;
    std::uint32_t value;
  } cases[] = {{"-1", 4294967295u},
               {"4294967295", 4294967295u},
               {"2147483648", 2147483648u},
               {"$80000000", 2147483648u},
               {"0", 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(OpenDialogAnd([&c](TForm2& d) {
      d.LabeledEdit5->SetText(c.typed);
      Ok(d);
    }));
    EXPECT_EQ(engine->Settings.ReadTimeoutMs, c.value) << c.typed;
  }
  // A large value with capture on: the dialog opens (its opening commit succeeds) and shows it.
  engine->Settings.ReadTimeoutMs = 3000000000u;
  // 3000000000 lies above the signed limit of 2147483647, so a commit that read the text as a
  // signed number would fail as the dialog opens.
  engine->Settings.WriteAllReceived = true;
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    EXPECT_EQ(d.LabeledEdit5->Text(), "3000000000");
    Ok(d);
  }));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(engine->Settings.ReadTimeoutMs, 3000000000u);
}

TEST_F(SettingsDialogTest, EscAndTheCloseBoxCancel) {
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    d.LabeledEdit1->SetText("COM4");
    // Close() ends the dialog without passing through OK, so COM4 is dropped and the record keeps
    // COM1.
    d.Close();
  }));
  EXPECT_EQ(engine->Settings.PortName.str(), "COM1");
}

// Texts written on another system (a code page, not UTF-8) or holding control bytes.
TEST_F(SettingsDialogTest, TextsTheUserDidNotTouchAreWrittenBackByteForByte) {
  // The byte counts are given explicitly and have to match the literals; change both together.
  const std::string port("COM\xB9", 4), line("baud=9600 \x01\xFF", 12);
  // The directory mixes both cases: the lone E9 is not valid UTF-8 and is shown as a mark, while
  // C3 A9 is a proper e-acute and is shown as the letter.
  const std::string directory("D:\\Caf\xE9\\\xC3\xA9t\xC3\xA9", 13), file("R\xC9SULTAT.DAT", 12);
  for (const bool viaCaptureBox : {false, true}) {
    SCOPED_TRACE(viaCaptureBox ? "ticking the capture box commits" : "OK commits");
    engine->Settings.PortName = port;
    engine->Settings.SettingsLine = line;
    engine->Settings.OutputDirectory = directory;
    engine->Settings.OutputFileName = file;
    engine->Settings.WriteAllReceived = false;
    // Taken before the dialog opens, over the whole record, so that a text re-encoded through its
    // displayed form would show as a difference.
    const std::string image(reinterpret_cast<const char*>(&engine->Settings),
                            sizeof engine->Settings);
    ASSERT_TRUE(OpenDialogAnd([viaCaptureBox](TForm2& d) {
      const auto shown = [](forms::TEdit* edit) {
        // Reads the Qt widget directly, to check what the user sees on the screen and not the
        // bytes behind it.
        return static_cast<QLineEdit*>(edit->Widget())->text();
      };
      // A byte that cannot be shown appears between angle marks, as x and its hex value; a control
      // byte appears by its name, as SOH below.
      EXPECT_EQ(shown(d.LabeledEdit1), QString::fromUtf8("COM\u2039xB9\u203A"));
      EXPECT_EQ(shown(d.LabeledEdit2),
                QString::fromUtf8("baud=9600 \u2039SOH\u203A\u2039xFF\u203A"));
      EXPECT_EQ(shown(d.LabeledEdit3), QString::fromUtf8("D:\\Caf\u2039xE9\u203A\\\u00e9t\u00e9"));
      if (viaCaptureBox) {
        // The first click turns capture on and commits, the second turns it off and commits again.
        // Capture thus ends as it began, and the record can be compared whole with the image.
        d.CheckBox1->Click();
        d.CheckBox1->Click();
        Cancel(d);
      } else {
        d.CheckBox2->SetChecked(true);
        Ok(d);
      }
    }));
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(&engine->Settings), sizeof engine->Settings),
        image);
    // Only the OK path ticks the save box, so only there does the file have to match.
    if (!viaCaptureBox) {
      EXPECT_EQ(ReadFileBytes(SettingsFileName), image);
    }
  }
}

TEST_F(SettingsDialogTest, EditedTextsKeepTheRestAndCutTypedCharactersWhole) {
  engine->Settings.OutputDirectory = std::string_view("Caf\xE9", 4);
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    auto* directory = static_cast<QLineEdit*>(d.LabeledEdit3->Widget());
    // Moves the cursor to the end without selecting: with a selection, the insert would replace
    // the old text and its E9 byte.
    directory->end(false);
    directory->insert(QString::fromUtf8("/\u00fc"));  // as typed
    auto* port = static_cast<QLineEdit*>(d.LabeledEdit1->Widget());
    port->selectAll();
    port->insert(QString(150, QChar(0x00FC)));  // 300 bytes of u-umlaut
    Ok(d);
  }));
  EXPECT_EQ(engine->Settings.OutputDirectory.str(), "Caf\xE9/\xC3\xBC");
  // 255 bytes is the limit and each character takes two: 127 of them fill 254, and a 128th would
  // need 256. The cut falls back to the last whole character.
  std::string cut;
  for (int i = 0; i < 127; ++i) cut += "\xC3\xBC";
  EXPECT_EQ(engine->Settings.PortName.str(), cut)
      << "254 bytes: the 128th character would be split";
}

// Labels of labeled edits stay where the design puts them: never left of their designed left
// edge (so never left of the dialog's or the group's first column), wholly drawn, clear of their
// edits.
TEST_F(SettingsDialogTest, LabelsSitWhereTheDesignPutsThem) {
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    const struct {
      forms::TLabeledEdit* edit;
      int designedWidth;
      int column;  // the left edge of the column the label sits in
    } labels[] = {{d.LabeledEdit1, 85, 16},  {d.LabeledEdit2, 67, 16}, {d.LabeledEdit5, 89, 16},
                  {d.LabeledEdit6, 237, 16}, {d.LabeledEdit4, 83, 32}, {d.LabeledEdit3, 83, 32}};
    for (const auto& l : labels) {
      const QLabel* label = l.edit->LabelWidget();
      const std::string what = l.edit->LabelCaption();
      // The label starts its designed width plus a gap of 3 left of its edit. For LabeledEdit1, at
      // 112, that is 112 - 85 - 3 = 24, right of its column at 16.
      EXPECT_EQ(label->x(), l.edit->Left() - l.designedWidth - 3) << what;
      EXPECT_GE(label->x(), l.column) << what;
      EXPECT_LT(label->x() + label->width(), l.edit->Left()) << what;
      EXPECT_EQ(label->text().toStdString(), what) << what << ": never cut short";
      // Measured in the label's actual font, since a wider font could overrun the designed width
      // even with the text itself complete.
      EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
          << what;
    }
    Cancel(d);
  }));
}

TEST_F(SettingsDialogTest, PortFieldListsThePortsPresentAndTakesAPick) {
  devices.AddUsbSerial("ttyUSB0", "1-2", UsbStrings{"FTDI", "FT232R USB UART", "A50285BI"},
                       "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  devices.AddUart("ttyS0", 4, true);
  // This port is not in the list expected below: of the two UARTs, only ttyS0 is offered.
  devices.AddUart("ttyS1", 0);
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    EXPECT_EQ(d.LabeledEdit1->Left(), 112);
    EXPECT_EQ(d.LabeledEdit1->Top(), 16);
    EXPECT_EQ(d.LabeledEdit1->Width(), 57);
    EXPECT_EQ(d.LabeledEdit1->Height(), 21);
    EXPECT_EQ(d.LabeledEdit1->TabOrder(), 0);
    EXPECT_EQ(d.LabeledEdit1->SuggestionCaptions(),
              (std::vector<std::string>{
                  "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0  (FTDI FT232R "
                  "USB UART, serial A50285BI)",
                  "/dev/ttyS0  (16550A serial port, system console)"}));
    EXPECT_EQ(d.LabeledEdit1->Text(), "COM1") << "the field shows the port name as it is";
    // Index 0 is the USB adapter. Picking it stores only the path; the description in brackets
    // belongs to the caption and must not reach the settings.
    d.LabeledEdit1->PickSuggestion(0);
    Ok(d);
  }));
  EXPECT_EQ(engine->Settings.PortName.str(),
            "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  // Starting the port shows that the picked name is the one used, in the window caption as well as
  // in the status line.
  Form1->Button1->Click();
  EXPECT_EQ(Form1->Caption(), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  EXPECT_EQ(Form1->Label1->Caption(),
            "Started : /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 "
            "baud=115200 parity=N data=8 stop=1");
  // Stops the port that was started above, so that the test does not end with it running.
  Form1->Button2->Click();
}

TEST_F(SettingsDialogTest, PortFieldOffersTheNetworkPortsUsedBeforeAfterThePortsPresent) {
  devices.AddUart("ttyS0", 4);
  // The used names are offered in the order given here, after the ports present. Index 1, picked
  // below, is therefore the first network port, and it is stored without "(used before)".
  engine->NetworkPortsUsed = {"rfc2217://lab-rack-3:2001", "tcp://[::1]:4001"};
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    EXPECT_EQ(d.LabeledEdit1->SuggestionCaptions(),
              (std::vector<std::string>{"/dev/ttyS0  (16550A serial port)",
                                        "rfc2217://lab-rack-3:2001  (used before)",
                                        "tcp://[::1]:4001  (used before)"}));
    d.LabeledEdit1->PickSuggestion(1);
    Ok(d);
  }));
  EXPECT_EQ(engine->Settings.PortName.str(), "rfc2217://lab-rack-3:2001");
}

TEST_F(SettingsDialogTest, PortFieldStillTakesAnyTypedName) {
  devices.AddUart("ttyS0", 4);
  // None of these is in the list. They are stored exactly as typed: "./ttyS0" is not turned into
  // the /dev/ttyS0 on offer, and " spaced " keeps its blanks.
  for (const char* typed : {"COM3", "./ttyS0", "/dev/ttyUSB9", "mylink", " spaced "}) {
    ASSERT_TRUE(OpenDialogAnd([typed](TForm2& d) {
      d.LabeledEdit1->SetText(typed);
      Ok(d);
    }));
    EXPECT_EQ(engine->Settings.PortName.str(), typed);
  }
}

TEST_F(SettingsDialogTest, NoPortsPresentGivesAnEmptyList) {
  ASSERT_TRUE(OpenDialogAnd([](TForm2& d) {
    // No device was added and no network port used, so the list is empty; the dialog still opens
    // as usual.
    EXPECT_TRUE(d.LabeledEdit1->SuggestionCaptions().empty());
    Cancel(d);
  }));
}

}  // namespace
