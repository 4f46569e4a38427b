// The main window: start-up state, pane layout, About, closing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>

#include <string>

#include "engine/settings.h"
#include "engine/terminal.h"
#include "platform/forms/test_seams.h"
#include "platform/rtl/pane_text.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"
#include "windows/Unit2.h"

namespace {

using testing_support::MainWindowTest;

// The state before anything is configured: only the commands that make sense while stopped are
// enabled, and no message box appears.
TEST_F(MainWindowTest, StartUpWithoutSettingsFileOrArguments) {
  CreateMainWindow();
  EXPECT_EQ(Form1->Caption(), "vovaredu");
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  EXPECT_EQ(Form1->Label2->Caption(), "");
  EXPECT_FALSE(Form1->Label5->Enabled()) << "the file hint is greyed";
  EXPECT_EQ(Form1->Label5->Caption(), "( * = open file)");
  EXPECT_TRUE(Form1->Button1->Enabled());
  EXPECT_FALSE(Form1->Button2->Enabled());
  EXPECT_FALSE(Form1->Button3->Enabled());
  EXPECT_TRUE(Form1->Button4->Enabled());
  EXPECT_TRUE(Form1->Button6->Enabled());
  EXPECT_EQ(Form1->Memo1->Lines().Count(), 0);
  EXPECT_EQ(Form1->Memo2->Lines().Count(), 0);
  EXPECT_EQ(Form1->Edit1->Text(), "");
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_EQ(Form1->Timer1->Interval(), 5u);
  EXPECT_EQ(engine->Settings.PortName.str(), "COM1");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, DesignedControlsAndTexts) {
  CreateMainWindow();
  EXPECT_EQ(Form1->ClientWidth(), 529);
  EXPECT_EQ(Form1->ClientHeight(), 328);
  // Positions are relative to the client area of 529 by 328, so they do not depend on the window's
  // frame.
  const struct {
    forms::TControl* control;
    int left, top, width, height;
  } placed[] = {
      {Form1->Button1, 24, 8, 75, 25},    {Form1->Button2, 24, 48, 75, 25},
      {Form1->Button3, 24, 280, 75, 25},  {Form1->Edit1, 112, 280, 289, 21},
      {Form1->Memo1, 272, 104, 233, 161}, {Form1->Button4, 128, 48, 75, 25},
      {Form1->Memo2, 24, 104, 233, 161},  {Form1->Button5, 440, 24, 1, 1},
      {Form1->Button6, 432, 48, 75, 25},
  };
  for (const auto& p : placed) {
    EXPECT_EQ(p.control->Left(), p.left);
    EXPECT_EQ(p.control->Top(), p.top);
    EXPECT_EQ(p.control->Width(), p.width);
    EXPECT_EQ(p.control->Height(), p.height);
  }
  EXPECT_EQ(Form1->Button1->Caption(), "Start");
  EXPECT_EQ(Form1->Button2->Caption(), "Stop");
  EXPECT_EQ(Form1->Button3->Caption(), "Send a line");
  EXPECT_EQ(Form1->Button4->Caption(), "Settings");
  EXPECT_EQ(Form1->Button6->Caption(), "About");
  EXPECT_EQ(Form1->Label3->Caption(), "Received text");
  EXPECT_EQ(Form1->Label4->Caption(), "Sent text");
}

TEST_F(MainWindowTest, TabOrderRunsThroughTheCommandsAndButton5) {
  CreateMainWindow();
  Form1->Show();
  // Tab passes over disabled controls, and Stop and Send a line are disabled at start-up, so the
  // three are enabled by hand to bring the whole chain into play.
  Form1->Button1->SetEnabled(true);
  Form1->Button2->SetEnabled(true);
  Form1->Button3->SetEnabled(true);
  const forms::TControl* order[] = {Form1->Button1, Form1->Button2, Form1->Button3,
                                    Form1->Edit1,   Form1->Memo1,   Form1->Button4,
                                    Form1->Memo2,   Form1->Button5, Form1->Button6};
  // Keyboard focus is given only in an active window; without this wait the Focused() checks could
  // fail on timing alone.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Widget()));
  Form1->Button1->SetFocus();
  for (std::size_t i = 1; i < std::size(order); ++i) {
    // The key goes to the control that should hold the focus now, so one wrong stop shows up at
    // its own index.
    QTest::keyClick(order[i - 1]->Widget(), Qt::Key_Tab);
    EXPECT_TRUE(order[i]->Focused()) << "tab stop " << i;
  }
  Form1->Close();
}

TEST_F(MainWindowTest, MarginsAndPaneLayoutOfTheWorkedExample) {
  forms::SetFrameMarginsForTesting(4, 26, 4, 4);  // 8 wider and 30 taller than the client
  CreateMainWindow();
  // 529 + 8 = 537 and 328 + 30 = 358. The side margin is 24 less half the frame's width, 24 - 4 =
  // 20; the bottom margin is the frame's height plus the 63 pixels below the panes, 30 + 63 = 93.
  EXPECT_EQ(Form1->Width(), 537);
  EXPECT_EQ(Form1->Height(), 358);
  EXPECT_EQ(SideMargin, 20);
  EXPECT_EQ(BottomMargin, 93);
  // Called directly because the window is not shown yet. Three side margins leave 537 - 60 = 477,
  // halved to 238 in whole pixels; the right pane then starts at 238 + 2 * 20 = 278.
  Form1->FormResize(Form1);
  EXPECT_EQ(Form1->Memo2->Width(), 238);
  EXPECT_EQ(Form1->Memo1->Left(), 278);
  EXPECT_EQ(Form1->Label3->Left(), 278);
  EXPECT_EQ(Form1->Memo1->Left() + Form1->Memo1->Width(), 516);
  EXPECT_EQ(Form1->Memo1->Height(), 161);
  EXPECT_EQ(Form1->Memo2->Height(), 161);

  // Pane width is (width - 60) / 2 and pane height is height - 93 - 104. For 800 by 600 that gives
  // 370 and 403, with the right pane at 370 + 40 = 410. Both 532 and 533 give 236, since 473 / 2
  // is cut to a whole number.
  const struct {
    int width, height, pane, memo1Left, paneHeight;
  } sizes[] = {
      {800, 600, 370, 410, 403},
      {532, 358, 236, 276, 161},  // the minimum width: the remainder is dropped
      {533, 358, 236, 276, 161},
  };
  Form1->Show();
  for (const auto& s : sizes) {
    Form1->SetOuterSize(s.width, s.height);
    // Lets the resize reach the form before its controls are measured.
    QApplication::processEvents();
    EXPECT_EQ(Form1->Width(), s.width);
    EXPECT_EQ(Form1->Memo2->Width(), s.pane) << s.width;
    EXPECT_EQ(Form1->Memo1->Width(), s.pane) << s.width;
    EXPECT_EQ(Form1->Memo1->Left(), s.memo1Left) << s.width;
    EXPECT_EQ(Form1->Memo1->Height(), s.paneHeight) << s.height;
    EXPECT_EQ(Form1->Memo2->Height(), s.paneHeight) << s.height;
  }
  Form1->Close();
}

// The pane layout as the window stands: both panes end 63 pixels above the client's bottom edge
// (where the design puts them), and their widths follow the outer width and the live frame.
void ExpectLayoutOfTheLiveWindow(const char* what) {
  // The frame is measured from the window itself, so the same checks hold for whatever margins a
  // test has set.
  const int frameWidth = Form1->Width() - Form1->ClientWidth();
  const int frameHeight = Form1->Height() - Form1->ClientHeight();
  // 24 is the designed left edge of Memo2 in the client area; half the frame's width is taken off
  // because the layout reckons with the outer width.
  EXPECT_EQ(SideMargin, 24 - frameWidth / 2) << what;
  // 265 is the designed bottom edge of the panes, 104 + 161, so without a frame the margin is 328
  // - 265 = 63.
  EXPECT_EQ(BottomMargin, frameHeight + 328 - 265) << what;
  // The outer width holds a margin at the left, one between the panes and one at the right; the
  // panes share the rest equally.
  const int m = SideMargin, w = (Form1->Width() - 3 * m) / 2;
  EXPECT_EQ(Form1->Memo2->Width(), w) << what;
  EXPECT_EQ(Form1->Memo1->Width(), w) << what;
  EXPECT_EQ(Form1->Memo1->Left(), w + 2 * m) << what;
  EXPECT_EQ(Form1->Label3->Left(), w + 2 * m) << what;
  for (const forms::TMemo* pane : {Form1->Memo1, Form1->Memo2}) {
    EXPECT_EQ(pane->Top(), 104) << what;
    EXPECT_EQ(Form1->ClientHeight() - (pane->Top() + pane->Height()), 63) << what;
  }
  // The bottom row keeps its designed distance of 48 pixels from the client's lower edge, at any
  // height.
  EXPECT_EQ(Form1->ClientHeight() - Form1->Button3->Top(), 328 - 280) << what;
  EXPECT_EQ(Form1->ClientHeight() - Form1->Edit1->Top(), 328 - 280) << what;
}

// A window manager frames the window only after it was created, often only once it is shown;
// the margins must be those of the framed window before any resize, and follow a frame that
// changes again later.
TEST_F(MainWindowTest, FrameKnownOnlyAfterCreationStillGivesTheDesignedLayout) {
  // The two rounds differ in when the frame arrives: before Show(), or only after the window is
  // already on screen.
  for (const bool framedBeforeShowing : {true, false}) {
    SCOPED_TRACE(framedBeforeShowing ? "framed before showing" : "framed after showing");
    forms::SetFrameMarginsForTesting(0, 0, 0, 0);
    CreateMainWindow();
    EXPECT_EQ(Form1->ClientWidth(), 529) << "the minimum size does not widen the designed client";
    EXPECT_EQ(SideMargin, 24);
    EXPECT_EQ(BottomMargin, 63);
    // In the first round the same margins are set again after Show(), which must change nothing;
    // in the second round that later call is the first news of a frame.
    if (framedBeforeShowing) forms::SetFrameMarginsForTesting(4, 29, 4, 4);
    Form1->Show();
    QApplication::processEvents();
    // Shown without a frame, the window takes the minimum outer size as its client size.
    EXPECT_EQ(Form1->ClientWidth(), framedBeforeShowing ? 529 : 532);
    forms::SetFrameMarginsForTesting(4, 29, 4, 4);  // a 4 pixel border and a 25 pixel title bar
    EXPECT_EQ(Form1->ClientHeight(), 328);
    // The frame is now 8 wide and 29 + 4 = 33 high, so the margins become 24 - 4 = 20 and 33 + 63
    // = 96.
    EXPECT_EQ(SideMargin, 20);
    EXPECT_EQ(BottomMargin, 96);
    ExpectLayoutOfTheLiveWindow("framed");
    EXPECT_EQ(Form1->Memo1->Height(), 161);
    // Holds for the first round only. In the second the client had grown to 532, so the framed
    // window is 540 wide and its panes are (540 - 60) / 2 = 240.
    if (framedBeforeShowing) {  // the worked example's widths
      EXPECT_EQ(Form1->Memo2->Width(), 238);
      EXPECT_EQ(Form1->Memo1->Left(), 278);
    }

    // The step out and back shows that the layout is worked out anew from the size each time and
    // does not drift: the pane height goes from 161 to 261 and back to 161.
    Form1->SetOuterSize(Form1->Width() + 100, Form1->Height() + 100);
    QApplication::processEvents();
    ExpectLayoutOfTheLiveWindow("100 larger");
    EXPECT_EQ(Form1->Memo1->Height(), 261);
    Form1->SetOuterSize(Form1->Width() - 100, Form1->Height() - 100);
    QApplication::processEvents();
    ExpectLayoutOfTheLiveWindow("back");
    EXPECT_EQ(Form1->Memo1->Height(), 161);

    // This frame is 2 wide and 25 high, giving margins of 23 and 88. No resize is asked for before
    // the check, so the layout must follow the change of frame by itself.
    forms::SetFrameMarginsForTesting(1, 20, 1, 5);  // another theme, framed anew
    ExpectLayoutOfTheLiveWindow("framed anew");
    Form1->SetOuterSize(800, 600);
    QApplication::processEvents();
    ExpectLayoutOfTheLiveWindow("800 x 600");
    // Outer height less the frame's 25, the 63 below the panes and the 104 above them: 408.
    EXPECT_EQ(Form1->Memo1->Height(), 600 - 25 - 63 - 104);

    forms::SetFrameMarginsForTesting(0, 0, 0, 0);  // the window manager went away
    ExpectLayoutOfTheLiveWindow("frame gone");
    Form1->Close();
    // Destroys the window so that the next round starts from a newly created one.
    window.reset();
  }
}

TEST_F(MainWindowTest, MinimumOuterSizeCountsTheFrameOnceKnown) {
  forms::SetFrameMarginsForTesting(0, 0, 0, 0);
  CreateMainWindow();
  Form1->Show();
  QApplication::processEvents();
  forms::SetFrameMarginsForTesting(4, 29, 4, 4);
  // Below the minimum in both directions, so the window must stop at its limits of 532 by 266.
  // These are outer sizes: with this frame the client is left with 524 by 233.
  Form1->SetOuterSize(300, 200);
  QApplication::processEvents();
  EXPECT_EQ(Form1->Width(), 532);
  EXPECT_EQ(Form1->Height(), 266);
  ExpectLayoutOfTheLiveWindow("at the minimum");
  // (532 - 3 * 20) / 2 = 236.
  EXPECT_EQ(Form1->Memo2->Width(), 236);
  Form1->Close();
}

TEST_F(MainWindowTest, TallerWindowMovesTheBottomRowAndGrowsThePanes) {
  CreateMainWindow();
  Form1->Show();
  QApplication::processEvents();
  // Taken before the resize, so the checks compare movement and hold for any frame the platform
  // gives.
  const int paneHeight = Form1->Memo1->Height();
  const int sendTop = Form1->Button3->Top(), editTop = Form1->Edit1->Top();
  const int hintTop = Form1->Label5->Top(), label1Top = Form1->Label1->Top();
  Form1->SetOuterSize(Form1->Width(), Form1->Height() + 100);
  QApplication::processEvents();
  EXPECT_EQ(Form1->Memo1->Height(), paneHeight + 100);
  EXPECT_EQ(Form1->Memo2->Height(), paneHeight + 100);
  EXPECT_EQ(Form1->Button3->Top(), sendTop + 100);
  EXPECT_EQ(Form1->Edit1->Top(), editTop + 100);
  EXPECT_EQ(Form1->Label5->Top(), hintTop + 100);
  // The upper controls stay where they are; the extra 100 pixels go into the panes, and the row
  // below them moves down by as much.
  EXPECT_EQ(Form1->Label1->Top(), label1Top);
  EXPECT_EQ(Form1->Button6->Top(), 48);
  EXPECT_EQ(Form1->Memo2->Top(), 104);
  Form1->Close();
}

TEST_F(MainWindowTest, AboutBoxNamesTheProgramAndItsVersion) {
  CreateMainWindow();
  Form1->Button6->Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].stopIcon);
  EXPECT_EQ(boxes[0].text, AboutText());
  // rfind with position 0 can match only at the very beginning, which makes it a test for a
  // prefix.
  EXPECT_EQ(boxes[0].text.rfind("vovaredu 1.", 0), 0u) << "name and version come first";
}

TEST_F(MainWindowTest, ClosingWhileRunningStopsFirst) {
  CreateMainWindow();
  Form1->Show();
  Form1->Button1->Click();
  // Without an open port the checks after Close() would pass with nothing having been stopped.
  ASSERT_TRUE(engine->ConnectionState.PortStream.IsOpen());
  Form1->Close();
  EXPECT_FALSE(engine->ConnectionState.Running);
  EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen());
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
}

TEST_F(MainWindowTest, ClosingWhileStoppedRunsNothing) {
  CreateMainWindow();
  Form1->Show();
  // A marker text: stopping writes "Stopped" into this label, so the text survives only if closing
  // did not run the stop.
  Form1->Label1->SetCaption("untouched");
  Form1->Close();
  EXPECT_EQ(Form1->Label1->Caption(), "untouched");
}

TEST_F(MainWindowTest, BrokenSettingsFileIsToldAndStartUpGoesOn) {
  // Must be in place before CreateMainWindow, because the file is read at start-up.
  testing_support::WriteFileBytes(SettingsFileName, "too short");
  arguments = {"COM2"};
  CreateMainWindow();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Read beyond end of file.");
  EXPECT_TRUE(boxes[0].stopIcon);
  EXPECT_EQ(engine->Settings.PortName.str(), "COM2") << "the command line still applies";
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  EXPECT_EQ(Form1->Caption(), "vovaredu");
  EXPECT_FALSE(Form1->Button2->Enabled());
  // The margins must be set even though reading failed. This is the usual rule, the left edge of
  // Memo2 less half the frame's width, written for whatever frame is present.
  EXPECT_EQ(SideMargin, Form1->Memo2->Left() - (Form1->Width() - Form1->ClientWidth()) / 2);
  EXPECT_GT(BottomMargin, 0);
}

TEST_F(MainWindowTest, CommandLineWinsOverTheSettingsFile) {
  TSettings saved{};
  SetDefaultSettings(saved);
  saved.PortName = "COM8";
  SaveSettings(saved);
  // "com3" also shows that the port name is put into capitals. The second argument replaces just
  // the speed; parity, data and stop bits keep the saved values.
  arguments = {"com3", "57600"};
  CreateMainWindow();
  EXPECT_EQ(engine->Settings.PortName.str(), "COM3");
  EXPECT_EQ(engine->Settings.SettingsLine.str(), "baud=57600 parity=N data=8 stop=1");
  EXPECT_EQ(engine->Settings.OutputFileName.str(), "RECEIVED.DAT");
}

// Every mark a pane can show is drawn by the pane's own face, not by a missing-glyph box: the
// marks are built from characters that face has.
TEST_F(MainWindowTest, EveryMarkOfThePanesIsInThePanesFont) {
  CreateMainWindow();
  std::vector<std::string> samples;
  // Each possible byte alone, which includes those from 0x80 up that are not valid UTF-8 by
  // themselves.
  for (int value = 0; value < 256; ++value) samples.emplace_back(1, static_cast<char>(value));
  for (int value = 0x80; value < 0xA0; ++value) {  // the C1 controls, valid UTF-8
    samples.push_back(std::string("\xC2") + static_cast<char>(value));
  }
  samples.insert(samples.end(), {"\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xBB\xBF", "\xE2\x82",
                                 "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"});
  for (const forms::TMemo* pane : {Form1->Memo1, Form1->Memo2}) {
    // Measured for each pane, since the claim is about the font that pane really uses.
    const QFontMetrics metrics(pane->Widget()->font());
    for (const std::string& bytes : samples) {
      for (const std::string& line : rtl::PaneLines(bytes)) {
        // Taken as whole code points, so a character that QString stores as two units is looked up
        // once and not as two halves.
        for (const char32_t c : QString::fromStdString(line).toUcs4()) {
          // A tab stays in the line as itself and needs no glyph.
          if (c == '\t') continue;
          EXPECT_TRUE(metrics.inFontUcs4(c))
              << "U+" << std::hex << static_cast<unsigned>(c) << " of the mark for "
              << testing::PrintToString(bytes) << " is not in "
              << QFontInfo(pane->Widget()->font()).family().toStdString();
        }
      }
    }
  }
  // And the marks of NUL, ESC and BEL differ from each other.
  Form1->Memo1->Lines().Add(std::string("\0|\x1b|\x07", 5));
  // The length of 5 given above is needed because the text begins with a NUL, at which a plain C
  // string would end. The bars come through unchanged between the marks.
  EXPECT_EQ(Form1->Memo1->Lines()[0], "\u2039NUL\u203A|\u2039ESC\u203A|\u2039BEL\u203A");
}

}  // namespace

namespace {

// The four commands have keys anywhere in the window, each told in its button's tip, and a key
// does nothing while its button is disabled.
TEST_F(MainWindowTest, TheFourCommandsHaveKeysToldInTheirTips) {
  CreateMainWindow();
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Widget()));
  EXPECT_EQ(Form1->Button1->Hint(), "Open the port and start receiving (F5)");
  EXPECT_EQ(Form1->Button2->Hint(), "Close the port (Shift+F5)");
  EXPECT_EQ(Form1->Button4->Hint(), "Change the port and line settings (Ctrl+,)");
  EXPECT_EQ(Form1->Button6->Hint(), "About vovaredu (F1)");
  EXPECT_EQ(Form1->Button1->Caption(), "Start") << "captions as designed";

  // Ctrl+, from `control`: whether the settings dialog opened (it is cancelled at once).
  const auto settingsOpen = [](forms::TControl* control) {
    bool opened = false;
    // Queued before the key press: if the key opens the dialog, the timer fires while it is open,
    // sees Form2 and presses its Cancel button, which lets keyClick return. The timer writes to a
    // local variable, so it has to run before the lambda returns; the processEvents below sees to
    // that when no dialog opened.
    QTimer::singleShot(0, Form1->Widget(), [&opened] {
      opened = Form2 != nullptr;
      if (Form2) Form2->Button2->Click();
    });
    QTest::keyClick(control->Widget(), Qt::Key_Comma, Qt::ControlModifier);
    QApplication::processEvents();  // the timer, when no dialog ran it
    return opened;
  };
  // Sent to the edit line on purpose, to show that a control with the focus does not swallow the
  // key.
  QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_F5);
  EXPECT_TRUE(engine->ConnectionState.Running) << "F5 starts, from the edit line too";
  EXPECT_FALSE(settingsOpen(Form1->Memo1)) << "no settings while running";
  QTest::keyClick(Form1->Widget(), Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_FALSE(engine->ConnectionState.Running) << "Shift+F5 stops";
  // The second press finds Stop disabled and must leave the state alone.
  QTest::keyClick(Form1->Widget(), Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  QTest::keyClick(Form1->Widget(), Qt::Key_F1);
  // This is the first box of the test, so none of the earlier keys, including those that did
  // nothing, raised one.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, AboutText());
  EXPECT_TRUE(settingsOpen(Form1)) << "Ctrl+, opens the settings while stopped";
}

}  // namespace
