// An edit as an editable drop-down: typing works as in any edit, and picking a row of the list
// puts the row's text (never its description) into the edit, byte for byte.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/forms/forms.h"

namespace {

using namespace forms;

// The first row has a description and the second has none, so both forms of a row's caption are
// covered.
const std::vector<TEditSuggestion> kPorts = {
    {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
     "FTDI FT232R USB UART, serial A50285BI"},
    {"/dev/ttyS0", ""},
};

class EditSuggestions : public testing::Test {
 protected:
  // The form is shown with a default button in place, so key presses reach the field as in a real
  // dialog and okClicks tells when Enter got through to the button.
  void SetUp() override {
    edit = new TLabeledEdit(&form);
    edit->SetBounds(112, 16, 57, 21);
    edit->SetLabel("Comm port name :", 85);
    ok = new TButton(&form);
    ok->SetBounds(16, 320, 75, 25);
    ok->OnClick = [this](TObject*) { ++okClicks; };
    form.SetDefaultButton(ok);
    form.Show();
  }
  void TearDown() override { form.Close(); }
  QLineEdit* Field() const { return static_cast<QLineEdit*>(edit->Widget()); }
  // The arrow's action, or nullptr when the edit has none showing.
  QAction* Arrow() const {
    for (QAction* action : Field()->actions()) {
      if (action->isVisible()) return action;
    }
    return nullptr;
  }

  // The controls are created on this form, and the fixture keeps plain pointers to them without
  // deleting them.
  TForm form;
  TLabeledEdit* edit = nullptr;
  TButton* ok = nullptr;
  int okClicks = 0;
};

TEST_F(EditSuggestions, RowsShowTheirDescriptionAndTheTextStaysAsItWas) {
  edit->SetText("COM1");
  EXPECT_EQ(Arrow(), nullptr) << "no rows, no arrow";
  edit->SetSuggestions(kPorts);
  EXPECT_NE(Arrow(), nullptr);
  // A caption is the text, two spaces and the description in parentheses; without a description it
  // is the text alone.
  EXPECT_EQ(edit->SuggestionCaptions(),
            (std::vector<std::string>{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-"
                                      "port0  (FTDI FT232R USB UART, serial A50285BI)",
                                      "/dev/ttyS0"}));
  EXPECT_EQ(edit->Text(), "COM1");
  EXPECT_EQ(edit->Width(), 57) << "the edit keeps its designed size";
  // An empty list takes the arrow away again.
  edit->SetSuggestions({});
  EXPECT_EQ(Arrow(), nullptr);
}

TEST_F(EditSuggestions, TypingIsUnchangedAndEnterPressesTheDefaultButton) {
  edit->SetSuggestions(kPorts);
  // The first row begins with these characters, so a completer would have had something to fill
  // in.
  QTest::keyClicks(Field(), "/dev/s");
  EXPECT_EQ(edit->Text(), "/dev/s") << "no completion";
  QTest::keyClick(Field(), Qt::Key_Return);
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(edit->SuggestionCaptions().size(), 2u) << "Enter adds nothing to the list";
}

TEST_F(EditSuggestions, PickingARowInTheOpenedListPutsItsTextAloneIntoTheEdit) {
  edit->SetSuggestions(kPorts);
  edit->SetText("COM1");
  Arrow()->trigger();
  // The popup is looked up straight after the trigger, so opening the list must return at once and
  // not wait for a choice.
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr) << "the arrow opens the list";
  EXPECT_GT(menu->sizeHint().width(), 57) << "the list is as wide as its rows";
  ASSERT_EQ(menu->actions().size(), 2);
  menu->actions()[0]->trigger();
  // Triggering the action from code does not close the menu as a click would.
  menu->close();
  EXPECT_EQ(edit->Text(), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  edit->SetText("typed again");
  edit->PickSuggestion(1);
  EXPECT_EQ(edit->Text(), "/dev/ttyS0");
  edit->PickSuggestion(7);
  EXPECT_EQ(edit->Text(), "/dev/ttyS0") << "out of range: nothing";
}

// A narrow edit (the designed 57 pixels) tells its whole text in its tip, shows the end of a
// text set from code, and leaves most of its width to the text beside the arrow.
TEST_F(EditSuggestions, ANarrowEditTellsItsWholeTextAndShowsItsEnd) {
  form.SetFont(TFont{});  // the dialog's font, as designed
  edit->SetSuggestions(kPorts);
  edit->SetNarrow();
  EXPECT_EQ(edit->Width(), 57) << "the edit keeps its designed size";
  const QToolButton* arrow = nullptr;
  // Qt's line edit shows an action as a child tool button, so the visible button is the arrow, and
  // its geometry is in the field's own coordinates.
  for (const QToolButton* button : Field()->findChildren<QToolButton*>()) {
    if (button->isVisible()) arrow = button;
  }
  ASSERT_NE(arrow, nullptr);
  const QFontMetrics metrics(Field()->font());
  EXPECT_GE(arrow->geometry().left(), metrics.horizontalAdvance("COM1") + 4)
      << "COM1 fits beside the arrow, which is " << arrow->width() << " pixels wide";

  const std::string name = "rfc2217://127.0.0.1:24001";
  edit->SetText(name);
  EXPECT_EQ(Field()->toolTip().toStdString(), name);
  // The position counts characters and size() counts bytes; the two agree because the name is
  // plain ASCII.
  EXPECT_EQ(Field()->cursorPosition(), static_cast<int>(name.size())) << "at its end";
  // Lets pending events run, so that the cursor rectangle is read from a settled layout.
  QTest::qWait(0);
  const QRect cursor = Field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_LE(cursor.right(), arrow->geometry().left()) << "the end is in view";
  // Together with the check above this shows that the text has scrolled: the cursor is neither
  // under the arrow nor beyond the left edge.
  EXPECT_GE(cursor.left(), 0);
  QTest::keyClicks(Field(), "9");
  EXPECT_EQ(Field()->toolTip().toStdString(), name + "9") << "the tip follows typing";
  // Picking a row is the third way to change the text, after code and typing, and the tip must
  // follow it too.
  edit->PickSuggestion(0);
  EXPECT_EQ(Field()->toolTip().toStdString(), kPorts[0].Text);

  Arrow()->trigger();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  int widest = 0;
  for (const QAction* row : menu->actions()) {
    // Measured with the menu's own font, which need not be the field's.
    widest = std::max(widest, QFontMetrics(menu->font()).horizontalAdvance(row->text()));
  }
  EXPECT_GE(menu->width(), widest) << "the list is as wide as its longest row";
  menu->close();
}

TEST_F(EditSuggestions, APickedTextKeepsEveryByte) {
  const std::string name("COM\xB9", 4);  // not UTF-8: shown as a mark, kept as the byte
  edit->SetSuggestions({{name, ""}});
  edit->PickSuggestion(0);
  EXPECT_EQ(edit->Text(), name);
}

}  // namespace
