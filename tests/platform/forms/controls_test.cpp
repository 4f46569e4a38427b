// The controls on the offscreen platform: check boxes, memo lines, labeled edits, timer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/forms/font_coverage.h"
#include "platform/forms/forms.h"
#include "platform/forms/test_seams.h"

namespace {

using namespace forms;

// The handler reads Checked() through the captured pointer while the change is being reported,
// which fixes the order: the state is stored first, then OnClick runs. Setting the value the box
// already has must not count as a click, whichever value it is.
TEST(CheckBox, CodeChangeRunsTheHandlerExactlyWhenTheStateChanges) {
  TForm form;
  auto* box = new TCheckBox(&form);
  int clicks = 0;
  bool seen = false;
  box->OnClick = [&](TObject*) {
    ++clicks;
    seen = box->Checked();
  };
  // A new box starts unchecked, so this is no change and the count stays 0.
  box->SetChecked(false);
  EXPECT_EQ(clicks, 0);
  box->SetChecked(true);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(seen) << "the handler sees the new state";
  box->SetChecked(true);
  EXPECT_EQ(clicks, 1);
  form.Show();
  // The box is checked by now, so the click turns it off again: clicks goes from 1 to 2 and
  // Checked() to false.
  QTest::mouseClick(box->Widget(), Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(clicks, 2) << "a user's click runs it too";
  EXPECT_FALSE(box->Checked());
  form.Close();
}

// The contents build up through the whole test, so each expectation depends on the steps before
// it. A break at the end of an added text opens an empty line after it, while a memo with no text
// has no lines at all.
TEST(MemoLines, CountsDeletesAndClearsAsAReaderSeesThem) {
  TForm form;
  auto* memo = new TMemo(&form);
  TMemoLines& lines = memo->Lines();
  EXPECT_EQ(lines.Count(), 0);
  // CR LF counts as one break, so this gives two lines, OK and the empty one, not three.
  lines.Add("OK\r\n");
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines[0], "OK");
  EXPECT_EQ(lines[1], "");
  // The explicit length keeps the NUL: the bytes are A, B, LF, C, NUL, D. Built from the bare
  // literal, the string would end after C. The NUL then reads back as a visible mark within the
  // line.
  lines.Add(std::string("AB\nC\0D", 6));
  EXPECT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines[3], "C\u2039NUL\u203AD");
  // An empty text still adds one line, so the memo now holds OK, empty, AB, C‹NUL›D, empty.
  lines.Add("");
  EXPECT_EQ(lines.Count(), 5);
  // The later lines move down by one, which puts the first empty line at 0 and AB at 1.
  lines.Delete(0);
  EXPECT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "AB");
  lines.Delete(3);  // the last line
  EXPECT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines[2], "C\u2039NUL\u203AD");
  lines.Delete(7);  // outside: nothing
  EXPECT_EQ(lines.Count(), 3);
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  lines.Add("again");
  EXPECT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines[0], "again");
}

// Once drawn, the mark for an ESC byte and the same five characters received as text would read
// alike; only the mark flag of the pieces tells them apart. The pieces are sorted by that flag and
// compared separately.
TEST(MemoLines, MarksAreDrawnApartFromTextThatLooksLikeThem) {
  TForm form;
  auto* memo = new TMemo(&form);
  // The hex escape ends at the equals sign, which is no hex digit, so the line starts with the
  // single byte 1B.
  memo->Lines().Add("\x1b=\u2039ESC\u203A");  // an ESC byte, then the mark's look as text
  QStringList grounded, plain;
  for (const DrawnPiece& piece : memo->LinePieces(0)) {
    (piece.mark ? grounded : plain) << QString::fromStdString(piece.text);
  }
  EXPECT_EQ(grounded, QStringList{QString::fromUtf8("\u2039ESC\u203A")});
  // The plain pieces are joined first, so the test does not fix into how many pieces ordinary text
  // is divided.
  EXPECT_EQ(plain.join(""), QString::fromUtf8("=\u2039ESC\u203A"));
}

TEST(MemoLines, TrimmingTheOldestOf1001Lines) {
  TForm form;
  auto* memo = new TMemo(&form);
  // The lines are their own numbers, 0 to 1000, so any line that is lost or out of place shows in
  // the text read back.
  for (int i = 0; i < 1001; ++i) memo->Lines().Add(std::to_string(i));
  // Index 0 is deleted each time because the rest move down: 250 rounds take out 0 to 249, leaving
  // 751 lines from 250 to 1000.
  for (int i = 0; i < 250; ++i) memo->Lines().Delete(0);
  EXPECT_EQ(memo->Lines().Count(), 751);
  EXPECT_EQ(memo->Lines()[0], "250");
  EXPECT_EQ(memo->Lines()[750], "1000");
  // No expectation follows; drawing after so many deletions just has to run through.
  memo->Repaint();
}

TEST(LabeledEdit, LabelSitsOnTheLeftAndGreysWithTheEdit) {
  TForm form;
  auto* edit = new TLabeledEdit(&form);
  edit->SetBounds(112, 16, 57, 21);
  edit->SetLabel("Port :", 85);  // a short text keeps the designed width
  QLabel* label = edit->LabelWidget();
  EXPECT_EQ(label->width(), 85);
  // The label's right edge ends 3 pixels before the edit, which puts its left edge at 24.
  EXPECT_EQ(label->x(), 112 - 85 - 3);
  // A label 13 pixels high is centred on the 21 pixel edit: 16 + 4 = 20.
  EXPECT_EQ(label->y(), 16 + (21 - 13) / 2);
  edit->SetEnabled(false);
  EXPECT_FALSE(label->isEnabled());
  edit->SetEnabled(true);
  EXPECT_TRUE(label->isEnabled());
  EXPECT_EQ(edit->LabelCaption(), "Port :");
}

// The label's left edge is fixed by the designed width, and its right edge must stop short of the
// edit. Between these two limits a text that is too long is first given the spare pixels and then
// closer letters, but is never shortened.
TEST(LabeledEdit, LabelKeepsItsDesignedLeftEdgeAndFitsItsTextBeforeTheEdit) {
  const std::string text = "Terminal Char (ASCII Code, for example EOF=26) :";
  const struct {
    const char* what;
    // A positive value is a width in pixels. 0 and -1 select widths worked out below from the
    // measured text, because that measure depends on the font in use.
    int designedWidth;
  } cases[] = {
      {"designed a little narrower than the text: widened to the right", 0},
      {"designed a tenth narrower: the letters are set closer to fit", -1},
      {"designed wider than the text: the designed width", 400},
  };
  for (const auto& c : cases) {
    TForm form;
    auto* edit = new TLabeledEdit(&form);
    edit->SetBounds(500, 16, 41, 21);
    QLabel* label = edit->LabelWidget();
    // Measured before SetLabel, since fitting the text can change the label's font and with it the
    // result.
    const int natural = QFontMetrics(label->font()).horizontalAdvance(QString::fromStdString(text));
    // With natural - 2 the left edge is at 500 - (natural - 2) - 3 = 499 - natural, so the full
    // text ends exactly at 499, the last place allowed. Nine tenths leaves too little room, and
    // the letters must close up.
    const int designed = c.designedWidth > 0    ? c.designedWidth
                         : c.designedWidth == 0 ? natural - 2
                                                : natural * 9 / 10;
    edit->SetLabel(text, designed);
    EXPECT_EQ(label->x(), 500 - designed - 3) << c.what << ": never left of its designed place";
    EXPECT_LE(label->x() + label->width(), 500 - 1) << c.what << ": clear of the edit";
    EXPECT_GE(label->width(), std::min(designed, 500 - 1 - label->x())) << c.what;
    // The font is read again here, so letters set closer are measured as they are drawn.
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
        << c.what << ": the whole text is drawn";
    EXPECT_EQ(label->text(), QString::fromStdString(text)) << c.what << ": never cut short";
    EXPECT_EQ(edit->LabelCaption(), text) << c.what;
  }
}

TEST(Label, SizesItselfToItsText) {
  TForm form;
  auto* label = new TLabel(&form);
  label->SetCaption("State");
  // Only the two widths are compared, as their pixel values depend on the font.
  const int shortWidth = label->Width();
  label->SetCaption("Started : COM1 baud=115200 parity=N data=8 stop=1");
  EXPECT_GT(label->Width(), shortWidth);
}

TEST(Edit, TextRoundTripsBytesOfUtf8) {
  TForm form;
  auto* edit = new TEdit(&form);
  // C3 BC is the UTF-8 form of one character, so the text passes through Qt as a single character
  // and must come back as two bytes.
  edit->SetText("abc \xC3\xBC");
  EXPECT_EQ(edit->Text(), "abc \xC3\xBC");
}

TEST(Edit, EveryByteReadsBackAsSetAndShowsVisibly) {
  TForm form;
  auto* edit = new TEdit(&form);
  for (int value = 0; value < 256; ++value) {
    // The string is built with a count, so the value 0 is kept as a byte too. From 128 up the
    // tested byte is never valid UTF-8: the C3 after it cannot continue a sequence, and the A
    // before it cannot start one.
    const std::string bytes = "A" + std::string(1, static_cast<char>(value)) + "\xC3\xA9";
    edit->SetText(bytes);
    EXPECT_EQ(edit->Text(), bytes) << value;
    const QString shown = static_cast<QLineEdit*>(edit->Widget())->text();
    // U+FFFD is what Qt puts in place of bytes it cannot decode; showing it would hide which byte
    // was there.
    EXPECT_FALSE(shown.contains(QChar(0xFFFD))) << value;
    for (const QChar c : shown)
      EXPECT_TRUE(c.isPrint()) << value << " shows " << static_cast<int>(c.unicode());
  }
}

TEST(Edit, WhatTheUserTypesIsUtf8AndTheRestKeepsItsBytes) {
  TForm form;
  auto* edit = new TEdit(&form);
  form.DoCreate();
  form.Show();
  edit->SetText("D:\\Caf\xE9");  // a Latin-1 folder name
  EXPECT_EQ(static_cast<QLineEdit*>(edit->Widget())->text(),
            QString::fromUtf8("D:\\Caf\u2039xE9\u203A"));
  edit->SetFocus();
  // The cursor goes behind the mark, so the insertion is appended and does not split it.
  QTest::keyClick(edit->Widget(), Qt::Key_End);
  static_cast<QLineEdit*>(edit->Widget())->insert(QString::fromUtf8("\\\u00fc"));  // typed
  // The old byte E9 comes back as one byte although it is shown as a mark, while the typed ü comes
  // back as its two UTF-8 bytes.
  EXPECT_EQ(edit->Text(), "D:\\Caf\xE9\\\xC3\xBC");
  form.Close();
}

// A shown label told many captions in a row keeps the last one exactly, and shows it, at its
// size, whenever its window draws or its size is asked for.
TEST(Captions, AShownLabelShowsItsLastCaptionAtEveryDrawing) {
  TForm form;
  form.SetBounds(0, 0, 300, 100);
  auto* label = new TLabel(&form);
  label->SetBounds(8, 8, 10, 13);
  label->SetCaption("Stopped");
  form.Show();
  QApplication::processEvents();
  auto* qt = static_cast<QLabel*>(label->Widget());
  const QFontMetrics metrics(qt->font());
  // Each row is an occasion by which a caption must have reached the Qt label. Until then the
  // widget may lag behind, so its text is checked only after settle has run.
  const struct {
    const char* what;
    std::function<void()> settle;
  } rows[] = {
      {"the window draws", [&] { form.Widget()->repaint(); }},
      {"the messages are looked at", [] { QApplication::processEvents(); }},
      {"its size is asked for", [&] { (void)label->Width(); }},
  };
  int count = 10000;
  for (const auto& row : rows) {
    std::string last;
    for (int i = 0; i < 50; ++i) {
      last = "recv bytes " + std::to_string(++count);
      label->SetCaption(last);
      // Caption() must answer with the new text at once, even before the widget has it.
      EXPECT_EQ(label->Caption(), last) << row.what;
    }
    row.settle();
    EXPECT_EQ(qt->text().toStdString(), last) << row.what;
    EXPECT_EQ(qt->width(), metrics.horizontalAdvance(QString::fromStdString(last))) << row.what;
  }
  label->SetCaption("a caption and then a width of its own");
  // The width is set before any drawing or message has settled the caption, so sizing to the text
  // must not come later and replace the 40.
  label->SetWidth(40);
  QApplication::processEvents();
  EXPECT_EQ(label->Width(), 40) << "a width set after the caption stays";
  EXPECT_EQ(qt->text().toStdString(), "a caption and then a width of its own");
}

TEST(Captions, KeepTheirBytesAndShowEveryByte) {
  TForm form;
  auto* label = new TLabel(&form);
  auto* button = new TButton(&form);
  auto* box = new TCheckBox(&form);
  // FF is not valid UTF-8 and 01 is a control byte, so both need marks when shown, while each
  // caption must read back as the five original bytes.
  const std::string bytes = "COM\xFF\x01";
  label->SetCaption(bytes);
  button->SetCaption(bytes);
  box->SetCaption(bytes);
  form.SetCaption(bytes);
  EXPECT_EQ(label->Caption(), bytes);
  EXPECT_EQ(button->Caption(), bytes);
  EXPECT_EQ(box->Caption(), bytes);
  EXPECT_EQ(form.Caption(), bytes);
  const QString shown = QString::fromUtf8("COM\u2039xFF\u203A\u2039SOH\u203A");
  EXPECT_EQ(static_cast<QLabel*>(label->Widget())->text(), shown);
  EXPECT_EQ(form.Widget()->windowTitle(), shown);
}

// A character no installed font draws shows in a label as a mark of its number, as in the panes:
// Qt would otherwise try every installed font for it, holding the window (a rule tells a line
// of random bytes on the action line).
TEST(Captions, ALabelShowsACharacterNoFontDrawsAsItsNumber) {
  // The coverage has to be known before the caption is set, because the expected mark depends on
  // NoFontDraws answering true for this character.
  forms::LearnFontCoverage();
  forms::WaitForFontCoverageForTesting();
  ASSERT_TRUE(forms::NoFontDraws(0x10FFFD)) << "a private-use code point no font here covers";
  TForm form;
  auto* label = new TLabel(&form);
  const std::string bytes = "rule: x\xF4\x8F\xBF\xBD \xC3\xA9";  // U+10FFFD, then é
  label->SetCaption(bytes);
  EXPECT_EQ(label->Caption(), bytes);
  EXPECT_EQ(static_cast<QLabel*>(label->Widget())->text(),
            QString::fromUtf8("rule: x\u2039U+10FFFD\u203A \u00E9"));
}

TEST(OpenDialog, HookAnswersAndFileNameIsKept) {
  TOpenDialog dialog;
  std::string seenName;
  // The hook answers in place of the user: a string is a chosen file, nullopt a cancelled dialog.
  // Cancelling makes Execute return false and leaves FileName as it was.
  SetOpenDialogHookForTesting([&](const TOpenDialog& d) -> std::optional<std::string> {
    seenName = d.FileName;
    return std::string("/tmp/chosen.bin");
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName, "/tmp/chosen.bin");
  SetOpenDialogHookForTesting([&](const TOpenDialog& d) -> std::optional<std::string> {
    seenName = d.FileName;
    return std::nullopt;
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(seenName, "/tmp/chosen.bin") << "it opens showing the name last chosen";
  EXPECT_EQ(dialog.FileName, "/tmp/chosen.bin");
  // The hook refers to the local seenName and must not outlive this test.
  SetOpenDialogHookForTesting({});
}

TEST(Timer, TicksRunTheHandlerAndDisablingStopsThem) {
  TTimer timer;
  timer.SetInterval(1);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 3) timer.SetEnabled(false);
  };
  timer.SetEnabled(true);
  // qWait runs the event loop that delivers the ticks. The bound of 2000 rounds makes a timer that
  // never ticks fail the test instead of hanging it.
  for (int i = 0; i < 2000 && timer.Enabled(); ++i) QTest::qWait(1);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer.Enabled());
}

}  // namespace

namespace {

TEST(Timer, SwitchedOffAndOnInsideItsOwnTickItKeepsTicking) {
  forms::TTimer timer;
  timer.SetInterval(1);
  int ticks = 0;
  timer.OnTimer = [&](forms::TObject*) {
    ++ticks;
    timer.SetEnabled(false);  // as the receive loop does around its message pump
    EXPECT_FALSE(timer.Enabled());
    timer.SetEnabled(true);
    // The last call in the tick decides: ticks 1 and 2 end switched on and go on, tick 3 ends
    // switched off.
    if (ticks == 3) timer.SetEnabled(false);
  };
  timer.SetEnabled(true);
  for (int i = 0; i < 2000 && timer.Enabled(); ++i) QTest::qWait(1);
  EXPECT_EQ(ticks, 3);
  // Ten times the interval, enough for a stray tick to show.
  QTest::qWait(10);
  EXPECT_EQ(ticks, 3) << "off at the end of its tick: no more ticks";
}

}  // namespace

namespace {

TEST(Timer, TickNowRunsOneTickAtOnceAsItsOwnAndTheTimerGoesOnOrStaysOff) {
  forms::TTimer timer;
  timer.SetInterval(1);
  int ticks = 0;
  bool switchOff = false;
  timer.OnTimer = [&](forms::TObject*) {
    ++ticks;
    // If this ran a tick, the handler would call itself without end.
    timer.TickNow();  // no tick inside a tick
    timer.SetEnabled(false);
    QTest::qWait(5);  // the Qt timer, due meanwhile, must not start a tick inside this one
    // The state set last holds after the tick, so switchOff chooses between the two outcomes
    // tested below.
    timer.SetEnabled(!switchOff);
  };
  // The timer has not been switched on yet, but the tick still runs, and before TickNow returns:
  // no event loop runs before the count is checked. The handler then leaves the timer on.
  timer.TickNow();
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(timer.Enabled());
  // Stopped here so that the second half starts from a timer that is off, with the count still at
  // 1.
  timer.SetEnabled(false);

  switchOff = true;
  timer.TickNow();
  EXPECT_EQ(ticks, 2);
  EXPECT_FALSE(timer.Enabled());
  QTest::qWait(10);
  EXPECT_EQ(ticks, 2) << "switched off in its tick: no more ticks";
}

}  // namespace
