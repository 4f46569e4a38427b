// TForm and TApplication on the offscreen platform: keys, modal results, anchors, errors.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/forms/forms.h"
#include "platform/forms/test_seams.h"

namespace {

using namespace forms;

// A dialog with an edit, a memo, a check box, an OK (default) and a Cancel button.
class TestDialog : public TForm {
 public:
  // Ok and Cancel carry a modal result, so pressing them ends ShowModal; Other has none and only
  // counts its clicks. The default and cancel buttons are what Enter and Esc press when the
  // focused control does not take the key itself.
  TestDialog() {
    SetClientSize(300, 200);
    Edit = new TEdit(this);
    Edit->SetBounds(10, 10, 100, 21);
    Edit->SetTabOrder(0);
    Memo = new TMemo(this);
    Memo->SetBounds(10, 40, 100, 60);
    Memo->SetTabOrder(1);
    Check = new TCheckBox(this);
    Check->SetBounds(10, 110, 100, 17);
    Check->SetTabOrder(2);
    Ok = new TButton(this);
    Ok->SetBounds(10, 160, 75, 25);
    Ok->SetCaption("Ok");
    Ok->ModalResult = mrOk;
    Ok->SetTabOrder(3);
    Ok->OnClick = [this](TObject*) { ++okClicks; };
    Cancel = new TButton(this);
    Cancel->SetBounds(100, 160, 75, 25);
    Cancel->ModalResult = mrCancel;
    Cancel->SetTabOrder(4);
    Other = new TButton(this);
    Other->SetBounds(200, 160, 75, 25);
    Other->SetTabOrder(5);
    Other->OnClick = [this](TObject*) { ++otherClicks; };
    SetDefaultButton(Ok);
    SetCancelButton(Cancel);
  }
  TEdit* Edit;
  TMemo* Memo;
  TCheckBox* Check;
  TButton* Ok;
  TButton* Cancel;
  TButton* Other;
  int okClicks = 0;
  int otherClicks = 0;
};

// Runs `action` once the modal loop of `dialog` runs, then returns what ShowModal gave.
TModalResult ShowModalAnd(TestDialog& dialog, std::function<void()> action) {
  // Both timers die with the dialog's widget; the second only guards against a hanging test.
  QTimer::singleShot(0, dialog.Widget(), [action] { action(); });
  QTimer::singleShot(5000, dialog.Widget(), [&dialog] { dialog.Close(); });
  // ShowModal returns only when the dialog is closed, so both timers have to be started before it.
  return dialog.ShowModal();
}

void PressKey(TControl* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The focus is set first, since what Enter does depends on the control that has it.
  target->SetFocus();
  QTest::keyClick(target->Widget(), key, modifiers);
}

TEST(ModalForm, ResultsOfButtonsKeysAndCloseBox) {
  const struct {
    const char* what;
    std::function<void(TestDialog&)> act;
    TModalResult result;
  } cases[] = {
      {"Ok button", [](TestDialog& d) { d.Ok->Click(); }, mrOk},
      {"Cancel button", [](TestDialog& d) { d.Cancel->Click(); }, mrCancel},
      {"Enter in the edit presses the default button",
       [](TestDialog& d) { PressKey(d.Edit, Qt::Key_Return); }, mrOk},
      {"keypad Enter too", [](TestDialog& d) { PressKey(d.Edit, Qt::Key_Enter); }, mrOk},
      {"Enter on the check box presses the default button",
       [](TestDialog& d) { PressKey(d.Check, Qt::Key_Return); }, mrOk},
      {"Enter on the focused Cancel button presses Cancel",
       [](TestDialog& d) { PressKey(d.Cancel, Qt::Key_Return); }, mrCancel},
      {"Esc", [](TestDialog& d) { PressKey(d.Edit, Qt::Key_Escape); }, mrCancel},
      {"close box", [](TestDialog& d) { d.Close(); }, mrCancel},
  };
  for (const auto& c : cases) {
    // Each case gets a new dialog, so no result or focus is left over from the case before.
    TestDialog dialog;
    dialog.DoCreate();
    EXPECT_EQ(ShowModalAnd(dialog, [&] { c.act(dialog); }), c.result) << c.what;
    EXPECT_FALSE(dialog.Showing()) << c.what;
  }
}

TEST(ModalForm, EnterDoesNotPressOtherButtonsOrADisabledDefault) {
  TestDialog dialog;
  dialog.DoCreate();
  // Shown without a modal loop, so the test can send several keys in turn and read the counters
  // between them.
  dialog.Show();
  // The focused button comes before the default one: Enter raises otherClicks and leaves okClicks
  // at 0.
  PressKey(dialog.Other, Qt::Key_Return);
  EXPECT_EQ(dialog.otherClicks, 1) << "Enter on a focused button presses that button";
  EXPECT_EQ(dialog.okClicks, 0);

  PressKey(dialog.Memo, Qt::Key_Return);
  EXPECT_EQ(dialog.okClicks, 0) << "a memo takes Enter itself";

  PressKey(dialog.Edit, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(dialog.okClicks, 0) << "Shift+Enter is not Enter";

  dialog.Ok->SetEnabled(false);
  PressKey(dialog.Edit, Qt::Key_Return);
  EXPECT_EQ(dialog.okClicks, 0) << "a disabled default button is not pressed";
  dialog.Ok->SetEnabled(true);
  // The same key now does press the button, which shows that the zeros above came from the
  // conditions tested and not from keys that never arrived.
  PressKey(dialog.Edit, Qt::Key_Return);
  EXPECT_EQ(dialog.okClicks, 1);
  dialog.Close();
}

class ErrorBoxes : public testing::Test {
 protected:
  void SetUp() override {
    // The hook records each box in shown. It holds a pointer to the fixture, so TearDown has to
    // clear it before the fixture is gone.
    SetMessageBoxHookForTesting([this](const MessageBoxShown& box) { shown.push_back(box); });
  }
  void TearDown() override { SetMessageBoxHookForTesting({}); }
  std::vector<MessageBoxShown> shown;
};

TEST_F(ErrorBoxes, ExceptionInAClickReachesTheErrorBoxAndTheProgramGoesOn) {
  TestDialog dialog;
  dialog.DoCreate();
  int after = 0;
  dialog.Other->OnClick = [&](TObject*) {
    throw std::runtime_error("File not found");
    ++after;  // skipped: the rest of the handler does not run
  };
  // The exception must not come out of Click(): it ends the handler, and the error box takes its
  // message.
  dialog.Other->Click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, Application->Title());
  // The error box adds a full stop to the exception's text; the plain message box tested below
  // shows its text unchanged.
  EXPECT_EQ(shown[0].text, "File not found.");
  EXPECT_TRUE(shown[0].stopIcon);
  EXPECT_EQ(after, 0);
  dialog.Ok->Click();  // the program goes on
  EXPECT_EQ(dialog.okClicks, 1);
}

TEST_F(ErrorBoxes, ExceptionInOnCreateIsShownAndTheFormStillExists) {
  struct Failing : TForm {
    Failing() {
      OnCreate = [](TObject*) { throw std::runtime_error("'' is not a valid integer value"); };
    }
  } form;
  // DoCreate returns normally although OnCreate threw, so the caller still has a usable form.
  form.DoCreate();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "'' is not a valid integer value.");
}

TEST_F(ErrorBoxes, PlainMessageBoxHasNoIconAndTheTitle) {
  Application->MessageBox("vovaredu 1.0");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].stopIcon);
  EXPECT_EQ(shown[0].text, "vovaredu 1.0");
  EXPECT_EQ(shown[0].title, Application->Title());
}

TEST(MessageBoxes, CentredOnTheScreenNotOnTheActiveWindow) {
  TForm form;
  form.SetClientSize(200, 100);
  // The form sits in the corner, so a box centred on the active window would end up far from the
  // screen's centre.
  form.SetPosition(0, 0);
  form.DoCreate();
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Widget()));
  QRect shown;
  // MessageBox does not return until its box is closed. The timer fires in the event loop that
  // runs meanwhile, notes where the box is and closes it, which lets the test go on. If no modal
  // box is found, the rectangle stays empty and the check below fails.
  QTimer::singleShot(0, [&shown] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      shown = box->frameGeometry();
      box->close();
    }
  });
  Application->MessageBox("vovaredu 1.0\nA terminal for one serial port.");
  ASSERT_FALSE(shown.isEmpty());
  const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  // Within the box's own frame, which is not known before it is shown (no main window here
  // lends its frame as the guess).
  EXPECT_LE(std::abs(shown.center().x() - centre.x()), 4) << shown.center().x();
  EXPECT_LE(std::abs(shown.center().y() - centre.y()), 4) << shown.center().y();
  form.Close();
}

TEST(ApplicationTitle, ProgramNameWithoutFolderCutAtFirstDotRestLowerCase) {
  EXPECT_EQ(ApplicationTitleFrom("/usr/bin/vovaredu"), "vovaredu");
  // Both kinds of slash end a folder name. The first letter stays as it is and the rest become
  // lower case, so VOVAREDU gives Vovaredu while forms_tests keeps its small f.
  EXPECT_EQ(ApplicationTitleFrom("C:\\Tools\\VOVAREDU.EXE"), "Vovaredu");
  // The folder has to go before the cut at the first dot, or the dot in ./ would leave an empty
  // title.
  EXPECT_EQ(ApplicationTitleFrom("./My.Program.bin"), "My");
  EXPECT_EQ(ApplicationTitleFrom("forms_tests"), "forms_tests");
}

TEST(FormEvents, OnCreateRunsOnceBeforeAnyResizeReachesOnResize) {
  std::vector<std::string> events;
  struct Recorded : TForm {
    explicit Recorded(std::vector<std::string>& log) {
      OnCreate = [&log](TObject*) { log.push_back("create"); };
      OnResize = [&log](TObject*) { log.push_back("resize"); };
      // This resize and the one after construction come before DoCreate, and neither may reach
      // OnResize even though the handler is already set.
      SetClientSize(200, 100);
    }
  } form(events);
  form.SetClientSize(220, 110);
  QApplication::processEvents();
  EXPECT_TRUE(events.empty());
  form.DoCreate();
  // The second call must not run OnCreate again; the count of 1 below checks it.
  form.DoCreate();
  form.Show();
  form.SetClientSize(260, 140);
  QApplication::processEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "create");
  EXPECT_EQ(std::count(events.begin(), events.end(), "create"), 1);
  EXPECT_EQ(events.back(), "resize");
  form.Close();
}

// The client area grows by 100 in both directions. A control anchored to one far side moves by
// 100, one anchored to both opposite sides grows by 100, and one without set anchors stays at its
// left and top.
TEST(FormGeometry, AnchorsKeepTheirDistancesOnResize) {
  TForm form;
  form.SetClientSize(400, 300);
  auto* bottomLeft = new TButton(&form);
  bottomLeft->SetBounds(20, 260, 75, 25);
  // The distance below the button is 300 - 260 - 25 = 15, so at a height of 400 its top is 400 -
  // 15 - 25 = 360.
  bottomLeft->SetAnchors(akLeft | akBottom);
  auto* stretched = new TMemo(&form);
  stretched->SetBounds(20, 20, 360, 200);
  stretched->SetAnchors(akLeft | akTop | akRight | akBottom);
  auto* topRight = new TLabel(&form);
  topRight->SetBounds(350, 5, 40, 13);
  // Without this the label would size itself to its text, and its bounds would no longer be the
  // ones set above.
  topRight->SetAutoSize(false);
  topRight->SetAnchors(akTop | akRight);
  auto* plain = new TButton(&form);
  plain->SetBounds(100, 100, 75, 25);
  form.DoCreate();
  form.Show();
  form.SetClientSize(500, 400);
  QApplication::processEvents();
  EXPECT_EQ(bottomLeft->Top(), 360);
  EXPECT_EQ(bottomLeft->Left(), 20);
  EXPECT_EQ(stretched->Width(), 460);
  EXPECT_EQ(stretched->Height(), 300);
  EXPECT_EQ(topRight->Left(), 450);
  EXPECT_EQ(topRight->Top(), 5);
  EXPECT_EQ(plain->Left(), 100);
  EXPECT_EQ(plain->Top(), 100);
  form.Close();
}

TEST(FormGeometry, OuterSizeIncludesTheFrame) {
  // Fixed margins make the sums exact: the frame adds 4 + 4 = 8 to the width and 26 + 4 = 30 to
  // the height, so 529 by 328 becomes 537 by 358.
  SetFrameMarginsForTesting(4, 26, 4, 4);
  TForm form;
  form.SetClientSize(529, 328);
  EXPECT_EQ(form.Width(), 537);
  EXPECT_EQ(form.Height(), 358);
  // The other direction: 800 - 8 = 792 and 600 - 30 = 570 are left for the client area.
  form.SetOuterSize(800, 600);
  EXPECT_EQ(form.ClientWidth(), 792);
  EXPECT_EQ(form.ClientHeight(), 570);
  // The margins are not part of this form, so they are put back for the tests that run later.
  ResetFrameMarginsForTesting();
}

}  // namespace
