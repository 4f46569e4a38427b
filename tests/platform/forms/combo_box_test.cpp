// The editable drop-down: a field that takes any text as an edit does, with a list of rows whose
// pick puts the row's text (never its description) into the field.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "platform/forms/forms.h"

namespace {

using namespace forms;

// One row with a description and one without, as the two are listed differently.
const std::vector<TComboItem> kPorts = {
    {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
     "FTDI FT232R USB UART, serial A50285BI"},
    {"/dev/ttyS0", ""},
};

// Puts the drop-down and a default button on a shown form. `okClicks` counts the button's presses,
// which is how a test sees that Enter in the field reached it.
class ComboBox : public testing::Test {
 protected:
  void SetUp() override {
    combo = new TLabeledComboBox(&form);
    combo->SetBounds(112, 16, 57, 21);
    combo->SetLabel("Comm port name :", 85);
    combo->SetItems(kPorts);
    ok = new TButton(&form);
    ok->SetBounds(16, 320, 75, 25);
    ok->OnClick = [this](TObject*) { ++okClicks; };
    form.SetDefaultButton(ok);
    form.Show();
  }
  void TearDown() override { form.Close(); }

  TForm form;
  TLabeledComboBox* combo = nullptr;
  TButton* ok = nullptr;
  int okClicks = 0;
};

TEST_F(ComboBox, KeepsItsDesignedPlaceAndLabel) {
  EXPECT_EQ(combo->Left(), 112);
  EXPECT_EQ(combo->Top(), 16);
  EXPECT_EQ(combo->Width(), 57);
  EXPECT_EQ(combo->Height(), 21);
  EXPECT_EQ(combo->LabelCaption(), "Comm port name :");
  // `QRect::right` is the last column inside the rectangle, so 1 is added to get the edge: the
  // label ends at 109, 3 pixels left of the field at 112.
  EXPECT_EQ(combo->LabelWidget()->geometry().right() + 1, 112 - 3);
  combo->SetEnabled(false);
  EXPECT_FALSE(combo->LabelWidget()->isEnabled()) << "disabling greys the label too";
}

TEST_F(ComboBox, ListsEveryRowWithItsDescriptionAndTheFieldStartsAsItWas) {
  // A row is listed as its name, two spaces and the description in brackets; with an empty
  // description the name stands alone.
  EXPECT_EQ(combo->ItemCaptions(),
            (std::vector<std::string>{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-"
                                      "port0  (FTDI FT232R USB UART, serial A50285BI)",
                                      "/dev/ttyS0"}));
  EXPECT_EQ(combo->Text(), "") << "filling the list does not fill the field";
  // Filling the list again must not disturb text already in the field, even when no row matches
  // it.
  combo->SetText("COM1");
  combo->SetItems(kPorts);
  EXPECT_EQ(combo->Text(), "COM1");
}

TEST_F(ComboBox, TypedTextStaysExactlyAsTypedAndEnterPressesTheDefaultButton) {
  // "/dev/s" would complete to the first row in a combo box with completion.
  QWidget* field = static_cast<QComboBox*>(combo->Widget())->lineEdit();
  QTest::keyClicks(field, "/dev/s");
  EXPECT_EQ(combo->Text(), "/dev/s");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(combo->Text(), "/dev/s");
  EXPECT_EQ(combo->ItemCaptions().size(), 2u) << "Enter adds nothing to the list";
}

TEST_F(ComboBox, PickingARowInTheOpenListPutsItsNameAloneIntoTheField) {
  combo->SetText("COM1");
  auto* qt = static_cast<QComboBox*>(combo->Widget());
  qt->showPopup();
  QAbstractItemView* view = qt->view();
  // The rows have their final places only once the list is on screen, so the rectangle to click is
  // asked for after this.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  EXPECT_GT(view->width(), 57) << "the list opens wider than the narrow field";
  const QRect row = view->visualRect(view->model()->index(0, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(combo->Text(), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  combo->SetText("typed again");
  // Rows count from 0, so 1 is the second and last one and 7 lies outside the list.
  combo->PickItem(1);
  EXPECT_EQ(combo->Text(), "/dev/ttyS0");
  combo->PickItem(7);
  EXPECT_EQ(combo->Text(), "/dev/ttyS0") << "out of range: nothing";
}

}  // namespace
