// What a pane's view does as lines come and go, find and the selection, on the offscreen platform.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/font_coverage.h"
#include "platform/forms/forms.h"
#include "platform/forms/test_seams.h"
#include "platform/rtl/readable_colour.h"

namespace {

using namespace forms;
using rtl::TextStyle;

// Drives a TMemo on a shown form through its own calls and through Qt events, and checks what a
// user would see, select or hear. The fixtures build on each other: this one makes the form and
// the pane, PaneDrawing adds a clock the test sets by hand and a count of paints, and PaneFilter
// adds access to the filter bar. Lines go in through Lines() and are read back as text, placed
// pieces or pixels. In the drawing tests the time in now has to be moved on before Repaint(),
// since it decides whether a change is drawn at once or waits.
class PaneView : public ::testing::Test {
 protected:
  void SetUp() override {
    memo = new TMemo(&form);
    // The size is small on purpose: the scrolling tests need a pane that 100 lines overfill.
    memo->SetBounds(0, 0, 233, 161);
    form.Show();
  }
  void AddNumbered(int from, int to) {
    for (int i = from; i < to; ++i) memo->Lines().Add("line " + std::to_string(i));
  }
  TForm form;
  TMemo* memo = nullptr;
};

TEST_F(PaneView, FollowsNewLinesOnlyWhileAtTheBottom) {
  AddNumbered(0, 100);
  ASSERT_TRUE(memo->AtBottom());
  ASSERT_GT(memo->TopLine(), 0) << "100 lines do not fit: the view followed them down";

  memo->SetTopLine(10);  // the user scrolls up to read
  AddNumbered(100, 150);
  EXPECT_EQ(memo->TopLine(), 10) << "new lines do not move a view the user put elsewhere";
  EXPECT_FALSE(memo->AtBottom());

  // 1000 lies far past the 150 lines there are; such a value takes the view to its lowest place.
  memo->SetTopLine(1000);  // back at the bottom: following again
  ASSERT_TRUE(memo->AtBottom());
  AddNumbered(150, 160);
  EXPECT_TRUE(memo->AtBottom());
  EXPECT_EQ(memo->Lines()[memo->Lines().Count() - 1], "line 159");
}

TEST_F(PaneView, TrimmingKeepsTheLinesTheUserReadsInView) {
  AddNumbered(0, 400);
  memo->SetTopLine(300);
  ASSERT_EQ(memo->Lines()[memo->TopLine()], "line 300");
  memo->Lines().DeleteOldest(250);
  EXPECT_EQ(memo->Lines().Count(), 150);
  EXPECT_EQ(memo->Lines()[0], "line 250");
  EXPECT_EQ(memo->Lines()[memo->TopLine()], "line 300");
  memo->Lines().Delete(0);
  EXPECT_EQ(memo->Lines()[memo->TopLine()], "line 300");

  memo->SetTopLine(1000);
  memo->Lines().DeleteOldest(100);
  EXPECT_TRUE(memo->AtBottom()) << "a view at the bottom stays there";
  // Asking for more than the 49 lines left empties the store and is no error.
  memo->Lines().DeleteOldest(1000);
  EXPECT_EQ(memo->Lines().Count(), 0);
}

TEST_F(PaneView, AnAppendOfTheNewestKeepsOnlyTheLastLinesOfAText) {
  memo->Lines().Append("a\nb\nc\nd", {.newest = 2});
  ASSERT_EQ(memo->Lines().Count(), 2);
  EXPECT_EQ(memo->Lines()[0], "c");
  EXPECT_EQ(memo->Lines()[1], "d");
  // Text() ends each line with a break, the last one too, unlike SelectedText(), which puts breaks
  // only between lines.
  EXPECT_EQ(memo->Text(), "c\nd\n");
}

TEST_F(PaneView, FindGoesBothWaysRoundTheEndsAndIgnoresCase) {
  // The spelling tells which place was found: "ALPHA" stands only in the third line and "alpha"
  // only in the first. Each find starts from the selection the one before it left, so the order of
  // the calls below matters.
  memo->Lines().Add("alpha\r\nbeta\r\nALPHA beta\r\ngamma");
  ASSERT_TRUE(memo->Find("beta", false));
  EXPECT_EQ(memo->SelectedText(), "beta");
  ASSERT_TRUE(memo->Find("Alpha", false));
  EXPECT_EQ(memo->SelectedText(), "ALPHA") << "the next place after the last find";
  ASSERT_TRUE(memo->Find("alpha", false));
  EXPECT_EQ(memo->SelectedText(), "alpha") << "round the end to the first line";
  ASSERT_TRUE(memo->Find("gamma", true));
  EXPECT_EQ(memo->SelectedText(), "gamma") << "backward, round the start to the last line";
  ASSERT_TRUE(memo->Find("beta", true));
  EXPECT_EQ(memo->SelectedText(), "beta");

  EXPECT_FALSE(memo->Find("delta", false));
  EXPECT_EQ(memo->SelectedText(), "beta") << "nothing found: the selection stays";
  EXPECT_FALSE(memo->Find("", false));
}

TEST_F(PaneView, CopyPutsTheShownTextOnTheClipboard) {
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  memo->Lines().Add(std::string("A\0B\r\nOK", 7));
  // The clipboard outlives a single test, so a known text is put there first to show that copying
  // without a selection leaves it alone.
  QApplication::clipboard()->setText("before");
  memo->CopySelection();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before") << "no selection: no copy";
  memo->SelectAll();
  EXPECT_EQ(memo->SelectedText(), "A\u2039NUL\u203AB\nOK");
  memo->CopySelection();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "A\u2039NUL\u203AB\nOK")
      << "what is shown, the zero byte's mark included";
}

// Drawing is paced by an injected clock: the paints of the pane's viewport are counted.
class PaneDrawing : public PaneView {
 protected:
  void SetUp() override {
    // The clock is set before the pane is made, so that its first drawings are already timed by
    // now.
    SetPaneClockForTesting([this] { return now; });
    PaneView::SetUp();
    // The paints that come from showing the form are let through before the counter is installed,
    // so that the tests start counting from zero.
    QApplication::processEvents();
    viewport()->installEventFilter(&counter);
  }
  // The clock function holds a pointer to this fixture and has to go before the fixture does.
  void TearDown() override { SetPaneClockForTesting(nullptr); }
  QWidget* viewport() { return static_cast<QAbstractScrollArea*>(memo->Widget())->viewport(); }
  struct PaintCounter : QObject {
    // Returning false passes the event on, so the viewport still paints; the filter merely takes
    // notes. lastRegion holds the area of the latest paint alone, not a sum over several.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::Paint) return false;
      ++paints;
      lastRegion = static_cast<QPaintEvent*>(event)->region();
      return false;
    }
    int paints = 0;
    QRegion lastRegion;
  } counter;
  // The viewport's pixels as the window holds them (not drawn afresh, as grab() would).
  QImage Shown() {
    QWidget* window = form.Widget()->window();
    const QPoint at = viewport()->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), viewport()->width(), viewport()->height())
        .toImage();
  }
  // A whole drawing of the same lines, for comparison; drawn then as always again.
  QImage DrawnWhole() {
    // repaint() draws the whole viewport before it returns. That paint goes through the counter as
    // well, so paints and lastRegion must be read before this is called.
    viewport()->repaint();
    return Shown();
  }
  std::int64_t now = 1000;
};

TEST_F(PaneDrawing, AnIdlePaneDrawsAtOnceAndABusyOneOnceAFrame) {
  memo->Lines().Add("first");
  memo->Repaint();
  EXPECT_EQ(counter.paints, 1) << "idle: drawn at once";
  EXPECT_FALSE(memo->PaintPending());
  memo->Repaint();
  EXPECT_EQ(counter.paints, 1) << "nothing changed: nothing drawn";

  // The frame began with the drawing at 1000 and lasts 16 ms. These changes come at 1001, 1004,
  // 1007, 1010 and 1013, all inside it, so each Repaint() leaves the drawing pending.
  for (int ms = 1; ms < 16; ms += 3) {
    now = 1000 + ms;
    memo->Lines().Add("within the frame " + std::to_string(ms));
    memo->Repaint();
  }
  EXPECT_EQ(counter.paints, 1) << "changes within a frame wait for its end";
  EXPECT_TRUE(memo->PaintPending());
  now = 1016;
  memo->Lines().Add("a frame later");
  memo->Repaint();
  EXPECT_EQ(counter.paints, 2) << "one drawing for all the changes of the frame";
  EXPECT_FALSE(memo->PaintPending());

  // 1020 is 4 ms after the drawing at 1016, so this one waits. The clock then stands still and
  // Repaint() is not called again: the drawing has to come out of the event loop that the wait
  // below runs.
  now = 1020;
  memo->Lines().Add("and nothing after it");
  memo->Repaint();
  EXPECT_TRUE(memo->PaintPending());
  QTRY_VERIFY_WITH_TIMEOUT(!memo->PaintPending(), 5000);  // the end of the frame comes by itself
  EXPECT_EQ(counter.paints, 3);
}

// While lines stream in, a scroll bar change that would not show waits; the wheel still scrolls
// from where the view is, never from where the bar was left.
TEST_F(PaneDrawing, TheWheelScrollsFromTheNewestLinesAfterAStream) {
  for (int i = 0; i < 3000; ++i) {
    // 20 ms is longer than a frame, so each Repaint() draws at once and the pane really streams.
    now += 20;
    memo->Lines().Add("line " + std::to_string(i));
    memo->Repaint();
  }
  ASSERT_TRUE(memo->AtBottom());
  const int bottom = memo->TopLine();
  // An angle of 120 is one notch of a common wheel, and a positive one scrolls up. One notch moves
  // the view by wheelScrollLines() lines.
  QWheelEvent wheel(QPointF(20, 20), viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport(), &wheel);
  EXPECT_EQ(memo->TopLine(), bottom - QApplication::wheelScrollLines()) << "from the bottom";
  EXPECT_FALSE(memo->AtBottom());
}

// Following the newest lines, a drawing moves the lines still in view and draws only what they
// leave: the pane then shows what a whole drawing shows, pixel for pixel.
TEST_F(PaneDrawing, NewLinesAtTheBottomShowAsAWholeDrawingShowsThem) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    bool focused;
  } rounds[] = {
      {"one line", {"one more line"}, false},
      {"a few lines with tabs and marks", {"a\tb\tc", "\x01\x1b[x\xff", "gjpqy|_"}, false},
      {"a line wider than the pane", {std::string(200, 'W')}, false},
      {"an empty line", {""}, false},
      {"with the keyboard's frame", {"framed", "and another"}, true},
      {"more lines than the view holds", std::vector<std::string>(40, "all new"), true},
  };
  // Letters with tails and a tab fill the old lines, so that pixels lost or left behind when the
  // lines are moved would show in the comparison.
  for (int i = 0; i < 30; ++i) memo->Lines().Add("line " + std::to_string(i) + "\tgjpq");
  memo->Repaint();
  ASSERT_TRUE(memo->AtBottom());
  for (const auto& round : rounds) {
    if (round.focused) {
      memo->SetFocus();
      // The focus change is handled here, so that the frame is already on screen when the picture
      // before the new lines is taken.
      QApplication::processEvents();
    }
    now += 20;
    const QImage before = Shown();
    for (const std::string& line : round.lines) memo->Lines().Add(line);
    memo->Lines().DeleteOldest(1);  // the oldest goes, as a trimmed pane's do
    memo->Repaint();
    ASSERT_FALSE(memo->PaintPending()) << round.what;
    // This picture must be taken before DrawnWhole(), which paints over the moved lines and would
    // hide a fault in them. Shown() itself does not paint, so lastRegion still belongs to the
    // Repaint() above.
    const QImage shown = Shown();
    EXPECT_NE(shown, before) << round.what << ": the new lines show";
    // The round with 40 lines is left out: nothing of the old view remains to be moved, so the
    // whole viewport may be drawn.
    if (round.lines.size() < 10) {
      EXPECT_FALSE((QRegion(viewport()->rect()) - counter.lastRegion).isEmpty())
          << round.what << ": only a part was drawn";
    }
    EXPECT_TRUE(shown == DrawnWhole()) << round.what << ": drawn as a whole drawing draws it";
  }
}

TEST_F(PaneDrawing, LinesAddedWithoutARepaintAreDrawnByTheEndOfTheFrame) {
  memo->Lines().Add("quiet");
  EXPECT_EQ(counter.paints, 0) << "an append draws nothing itself";
  QTRY_VERIFY_WITH_TIMEOUT(!memo->PaintPending(), 5000);
  // At least one, not exactly one: how many paints the event loop brings is not fixed here.
  EXPECT_GE(counter.paints, 1);
}

// The one layout of a line says where the drawing puts each piece: every mark and coloured
// ground lies where its piece is placed (whatever tabs, wide characters and other grounds come
// before it), and a click at a piece's edges selects exactly that piece.
TEST_F(PaneDrawing, EachPieceIsDrawnAndHitWhereTheLayoutPlacesIt) {
  const std::int32_t kRedGround = 0xCD0000;
  const struct {
    const char* what;
    std::string bytes;
    bool device;  // with the device's colour sequences
    int scroll;   // pixels scrolled across
  } rows[] = {
      {"tabs before a mark", "a\tbb\tccc\x01end", false, 0},
      {"marks side by side with text", "\x1b[x\xff|\x01z", false, 0},
      {"coloured grounds and a tab", "\x1b[41mred\x1b[0m\tx\x1b[41mQ\x1b[0m\x02", true, 0},
      {"wide characters", "\xe6\xbc\xa2\xe5\xad\x97\xe3\x81\x8b\t\x01wide", false, 0},
      {"a long piece laid out in parts, scrolled", std::string(600, 'm') + "\x03tail", false, 0},
      {"a long line placed as it is scrolled", std::string(5000, 'w') + "\x04tail", false, 0},
  };
  QScrollBar* across = static_cast<QAbstractScrollArea*>(memo->Widget())->horizontalScrollBar();
  const int height = QFontMetrics(memo->Widget()->font()).lineSpacing();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    memo->Lines().Clear();
    // The way a line is added decides what its ESC bytes become: with deviceText a colour sequence
    // turns into a style, while Add() shows ESC as a mark. The second row needs the mark, the
    // third the red ground.
    if (row.device) {
      memo->Lines().Append(row.bytes, {.deviceText = true});
    } else {
      memo->Lines().Add(row.bytes);
    }
    now += 20;
    memo->Repaint();
    std::vector<PlacedPiece> placed = memo->PlacedPieces(0);
    ASSERT_FALSE(placed.empty());
    if (placed.back().left + placed.back().width > viewport()->width()) {
      // The end in view: a long line's bar reaches further as it is scrolled.
      for (int step = 0; step < 100 && across->value() != across->maximum(); ++step) {
        across->setValue(across->maximum());
        DrawnWhole();
      }
      // Places are relative to the viewport, so those read before the scrolling no longer hold.
      placed = memo->PlacedPieces(0);
      ASSERT_LE(placed.back().left + placed.back().width, viewport()->width()) << "at the end";
    }
    const QImage shown = DrawnWhole();
    const int top = 4;  // the line's first pixel row, which glyphs leave alone
    int grounds = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const PlacedPiece& piece = placed[i];
      const double right = piece.left + piece.width;
      // A piece with less than about two pixels in view has no room for the samples below.
      if (right < 2 || piece.left > viewport()->width() - 2) continue;
      QColor ground;
      if (piece.piece.mark) {
        ground = QColor(48, 48, 168);
      } else if (piece.piece.style.background == kRedGround) {
        ground = QColor(0xCD, 0, 0);
      } else {
        continue;
      }
      ++grounds;
      // Edges may fall between pixels, where colours can blend, so the samples lie a little
      // inside. A piece from 10.3 to 30.6 is sampled at 12 and 28.
      const int inLeft = static_cast<int>(std::ceil(piece.left)) + 1;
      const int inRight = static_cast<int>(std::floor(right)) - 2;
      EXPECT_EQ(shown.pixelColor(inLeft, top), ground) << "inside the left edge of piece " << i;
      EXPECT_EQ(shown.pixelColor(inRight, top), ground) << "inside the right edge of piece " << i;
      // A neighbour of the same kind and style has the same ground, so no edge can be seen between
      // the two and the outer sample is skipped. This happens with two marks side by side.
      const bool groundBefore = i > 0 && (placed[i - 1].piece.mark == piece.piece.mark &&
                                          placed[i - 1].piece.style == piece.piece.style);
      // With a left edge at 10.3 the outer sample is pixel 9. The bound on left keeps that pixel
      // inside the picture.
      if (!groundBefore && piece.left > 2) {
        EXPECT_NE(shown.pixelColor(static_cast<int>(std::floor(piece.left)) - 1, top), ground)
            << "the ground starts where piece " << i << " does";
      }
      const bool groundAfter = i + 1 < placed.size() &&
                               placed[i + 1].piece.mark == piece.piece.mark &&
                               placed[i + 1].piece.style == piece.piece.style;
      if (!groundAfter && right + 2 < viewport()->width()) {
        EXPECT_NE(shown.pixelColor(static_cast<int>(std::ceil(right)) + 1, top), ground)
            << "the ground ends where piece " << i << " does";
      }
      // Pressing just inside each edge selects the piece, no more and no less.
      const int y = top + height / 2;
      // The plain press puts the caret at the piece's left edge and the press with Shift extends
      // the selection to its right edge. A layout that disagreed with the drawing would select a
      // character too many or too few.
      QTest::mousePress(viewport(), Qt::LeftButton, {}, QPoint(inLeft, y));
      QTest::mouseRelease(viewport(), Qt::LeftButton, {}, QPoint(inLeft, y));
      QTest::mousePress(viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(inRight, y));
      QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(inRight, y));
      EXPECT_EQ(memo->SelectedText(), piece.piece.text) << "piece " << i;
    }
    // Without this count, a row whose pieces were all skipped would pass while checking nothing.
    EXPECT_GT(grounds, 0) << "the row shows a ground to hold against its piece";
    // The bar is put back so that the next row starts unscrolled.
    across->setValue(0);
  }
}

// What a screen reader reads of a pane: its text (lines as shown, joined by line breaks), the
// caret and selection, the place under a point, and news of new lines.
TEST_F(PaneDrawing, AScreenReaderReadsThePaneAsText) {
  memo->Lines().Add("hello from the device");
  memo->Lines().Add(std::string("a\tb\x01", 4));
  QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(memo->Widget());
  ASSERT_NE(pane, nullptr);
  QAccessibleTextInterface* text = pane->textInterface();
  ASSERT_NE(text, nullptr) << "the pane has a text interface";
  EXPECT_TRUE(pane->state().readOnly);
  EXPECT_TRUE(pane->state().multiLine);
  // Offsets count the shown text, marks spelled out and line breaks included. The first line takes
  // 0 to 20 and its break 21, so the second starts at 22, its 'b' is 24 and the mark begins at 25.
  const QString whole = QString::fromUtf8("hello from the device\na\tb\u2039SOH\u203A");
  EXPECT_EQ(text->characterCount(), whole.size());
  EXPECT_EQ(text->text(0, -1), whole);
  // The end offset is left out, as in the selection below: 6 to 10 are the four letters of "from".
  EXPECT_EQ(text->text(6, 10), "from");
  EXPECT_EQ(text->selectionCount(), 0);

  memo->SelectAll();
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, static_cast<int>(whole.size())));
  text->setSelection(0, 6, 10);
  EXPECT_EQ(memo->SelectedText(), "from") << "a selection set by the reader is the pane's";
  EXPECT_EQ(text->cursorPosition(), 10);
  text->setCursorPosition(22);
  EXPECT_FALSE(memo->HasSelection());
  EXPECT_EQ(text->cursorPosition(), 22) << "the second line's start";

  // The place under a point: the character drawn there.
  const QRect second = text->characterRect(24);  // the 'b' after the tab
  ASSERT_FALSE(second.isEmpty());
  // The point lies in the left half of the letter, so the answer is 24 also if a point is taken to
  // the nearer edge of a character.
  EXPECT_EQ(text->offsetAtPoint(second.center() - QPoint(second.width() / 4, 0)), 24);
  EXPECT_EQ(text->offsetAtPoint(viewport()->mapToGlobal(QPoint(-50, 5))), -1) << "outside";

  // A stream's new lines are told at most once per 500 ms, always the newest one.
  std::vector<std::string> told;
  // The hook is set after the first two lines, so told holds later news alone. It refers to a
  // local vector and must be cleared before the test ends.
  SetPaneNewsHookForTesting([&told](const std::string& line) { told.push_back(line); });
  // The times follow the 500 ms rule: news at 5000 goes out at once, 5100 and 5400 come too early,
  // and at 5500 one piece is due. That is "newest"; "too soon" is passed over and never told.
  now = 5000;
  memo->Lines().Add("first news");
  now = 5100;
  memo->Lines().Add("too soon");
  now = 5400;
  memo->Lines().Add("newest");
  EXPECT_EQ(told, std::vector<std::string>{"first news"}) << "the first at once";
  // The clock is moved before waiting, because the delayed news is due by this clock, while the
  // event loop that delivers it runs in real time.
  now = 5500;
  QTRY_COMPARE_WITH_TIMEOUT(told.size(), 2u, 5000);
  EXPECT_EQ(told.back(), "newest") << "then the newest, once the time has come";
  now = 6100;
  memo->Lines().Add("after a quiet while");
  EXPECT_EQ(told.back(), "after a quiet while") << "at once again";
  now = 6700;
  // The break at the end leaves an empty line as the newest in the store; the news has to look
  // back past it.
  memo->Lines().Add("a packet ends in a break\r\n");
  EXPECT_EQ(told.back(), "a packet ends in a break") << "the newest line with text";
  SetPaneNewsHookForTesting(nullptr);
}

// The filter bar: what is typed shows only the lines that hold it, counted.
class PaneFilter : public PaneDrawing {
 protected:
  QLineEdit* Edit() { return memo->Widget()->findChild<QLineEdit*>(); }
  // Boxes are found by their accessible name, so this also holds the names a screen reader reads
  // out. The name must match exactly, or the result is null.
  QCheckBox* Box(const char* name) {
    for (QCheckBox* box : memo->Widget()->findChildren<QCheckBox*>()) {
      if (box->accessibleName() == name) return box;
    }
    return nullptr;
  }
  // setText() replaces the whole text in one change, so half-typed patterns never reach the
  // filter.
  void Type(const std::string& text) {
    Edit()->setText(QString::fromStdString(text));
    memo->Repaint();
  }
};

TEST_F(PaneFilter, ShowsOnlyTheLinesThatHoldWhatIsTyped) {
  const std::vector<std::string> log = {"temp=21",      "ERROR: probe lost", "temp=22",
                                        "error: retry", "Temp=23 ok",        "\x1b[1merror"};
  // What the pane shows differs from the log in the last line alone: its ESC was added as plain
  // text and appears as a mark.
  std::vector<std::string> all = log;
  all.back() = "\u2039ESC\u203A[1merror";
  const struct {
    const char* what;
    const char* typed;
    bool matchCase;
    bool regex;
    std::vector<std::string> shown;
    const char* count;
  } rows[] = {
      {"plain text, any case",
       "error",
       false,
       false,
       {"ERROR: probe lost", "error: retry", "\u2039ESC\u203A[1merror"},
       "3 of 6 lines"},
      {"plain text, case kept",
       "error",
       true,
       false,
       {"error: retry", "\u2039ESC\u203A[1merror"},
       "2 of 6 lines"},
      {"a mark by its name", "esc", false, false, {"\u2039ESC\u203A[1merror"}, "1 of 6 lines"},
      {"a regular expression", "^temp=\\d+$", false, true, {"temp=21", "temp=22"}, "2 of 6 lines"},
      {"a regular expression, any case",
       "^temp=2[23]",
       false,
       true,
       {"temp=22", "Temp=23 ok"},
       "2 of 6 lines"},
      {"nothing matches", "zzz", false, false, {}, "0 of 6 lines"},
      {"an empty text shows every line",
       "",
       false,
       false,
       {"temp=21", "ERROR: probe lost", "temp=22", "error: retry", "Temp=23 ok",
        "\u2039ESC\u203A[1merror"},
       "6 of 6 lines"},
  };
  for (const std::string& line : log) memo->Lines().Add(line);
  memo->OpenFilterBar();
  ASSERT_TRUE(memo->FilterBarOpen());
  ASSERT_NE(Edit(), nullptr);
  for (const auto& row : rows) {
    // Each row sets both boxes and the text, so no row depends on what the one before it left.
    Box("Match case")->setChecked(row.matchCase);
    Box("Regular expression")->setChecked(row.regex);
    Type(row.typed);
    EXPECT_EQ(memo->LinesInView(), row.shown) << row.what;
    EXPECT_EQ(memo->FilterCount(), row.count) << row.what;
  }

  // A bad expression is told, and the lines shown stay as the last good one left them.
  Box("Regular expression")->setChecked(true);
  Type("temp=2[12]");
  ASSERT_EQ(memo->LinesInView(), (std::vector<std::string>{"temp=21", "temp=22"}));
  Type("temp=(");
  // Only the start is compared, as the rest of the message describes the error in the expression.
  EXPECT_EQ(memo->FilterCount().rfind("Bad expression: ", 0), 0u) << memo->FilterCount();
  EXPECT_EQ(memo->LinesInView(), (std::vector<std::string>{"temp=21", "temp=22"}));
  Type("temp=\\d");
  EXPECT_EQ(memo->FilterCount(), "3 of 6 lines") << "mended, counted again";

  // Esc shows every line again.
  QTest::keyClick(Edit(), Qt::Key_Escape);
  EXPECT_FALSE(memo->FilterBarOpen());
  EXPECT_EQ(memo->LinesInView(), all);
}

TEST_F(PaneFilter, LinesKeepComingWhileFilteredAndEscReturnsToTheNewest) {
  for (int i = 0; i < 200; ++i) memo->Lines().Add("line " + std::to_string(i));
  ASSERT_TRUE(memo->AtBottom());
  memo->OpenFilterBar();
  Type("7");
  const std::string count = memo->FilterCount();
  // Of the numbers 0 to 199, 20 end in 7 and 20 have 7 as their tens digit; 77 and 177 are in both
  // groups, which leaves 38.
  EXPECT_EQ(count, "38 of 200 lines");
  EXPECT_EQ(memo->LinesInView().back(), "line 197") << "the newest lines that match";

  for (int i = 200; i < 400; ++i) {
    memo->Lines().Add("line " + std::to_string(i));
    // This happens at 200, 250, 300 and 350, so 80 lines go while the filter is on, among them 17
    // that match. The filter has to drop those from its result and keep the places of the others
    // right.
    if (i % 50 == 0) memo->Lines().DeleteOldest(20);  // a trimmed pane's oldest lines go
    now += 20;
    memo->Repaint();
  }
  memo->Lines().Append("7", {.continueLast = true});  // the last line grows into a match
  now += 20;
  memo->Repaint();
  const std::vector<std::string> shown = memo->LinesInView();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "line 3997") << "new lines that match show as they come";
  for (const std::string& line : shown) EXPECT_NE(line.find('7'), std::string::npos) << line;
  // 400 lines less the 80 deleted are 320. From 80 to 399 there are 59 numbers with a 7, and the
  // line that grew makes 60.
  EXPECT_EQ(memo->FilterCount(), "60 of 320 lines");

  QTest::keyClick(Edit(), Qt::Key_Escape);
  EXPECT_TRUE(memo->AtBottom()) << "it followed the newest lines: it follows them again";
  EXPECT_EQ(memo->LinesInView().back(), "line 3997");

  // A view put elsewhere comes back there.
  memo->SetTopLine(5);
  const std::vector<std::string> before = memo->LinesInView();
  memo->OpenFilterBar();
  Type("line 2");
  EXPECT_NE(memo->LinesInView(), before);
  memo->CloseFilterBar();
  EXPECT_EQ(memo->LinesInView(), before);
}

// A character that no installed font draws is shown as a mark with its code point (Qt would
// search every font for it, on the window's thread); one that some font draws is text.
TEST_F(PaneView, ACharacterNoFontDrawsIsAMarkWithItsCodePoint) {
  // Until the fonts have been looked through, it is not known which characters none of them draws,
  // and the pieces below depend on that.
  WaitForFontCoverageForTesting();
  ASSERT_FALSE(NoFontDraws(U'A'));
  ASSERT_TRUE(NoFontDraws(U'\U000F0000')) << "a private use character no font here has";
  // Some literals are split in two after a hex escape: the 'b' that follows is itself a hex digit
  // and would be taken into the escape.
  const struct {
    const char* what;
    const char* bytes;
    std::vector<std::pair<std::string, bool>> pieces;  // text, mark
  } rows[] = {
      {"a private use character between letters",
       "a\xf3\xb0\x80\x80"
       "b",
       {{"a", false}, {"\u2039U+F0000\u203A", true}, {"b", false}}},
      {"two in a row, then a control byte",
       "\xf3\xb0\x80\x81\xf3\xb0\x80\x82\x01",
       {{"\u2039U+F0001\u203A", true}, {"\u2039U+F0002\u203A", true}, {"\u2039SOH\u203A", true}}},
      {"letters some font draws stay text",
       "caf\xc3\xa9 \xe6\xbc\xa2\xe5\xad\x97",
       {{"caf\u00e9 \u6f22\u5b57", false}}},
      {"a joiner no font draws is no mark",
       "a\xe2\x80\x8d"
       "b",
       {{"a\u200db", false}}},
      {"a tab beside it stays a tab",
       "\xf3\xb0\x80\x80\tb",
       {{"\u2039U+F0000\u203A", true}, {"\t", false}, {"b", false}}},
  };
  for (const auto& row : rows) {
    memo->Lines().Add(row.bytes);
    std::vector<std::pair<std::string, bool>> pieces;
    // The rows add up in one pane, so the line to look at is the newest one.
    for (const DrawnPiece& piece : memo->LinePieces(memo->Lines().Count() - 1)) {
      pieces.emplace_back(piece.text, piece.mark);
    }
    EXPECT_EQ(pieces, row.pieces) << row.what;
  }
  ASSERT_TRUE(memo->Find("u+f0001", false)) << "found by its name, as other marks are";
  EXPECT_EQ(memo->SelectedText(), "U+F0001");
}

// A store many screens long: select all, find and the text cover all of it.
TEST_F(PaneView, SelectionFindAndTextCoverTheWholeStore) {
  constexpr int kLines = 20000;
  std::string text;
  for (int i = 0; i < kLines; ++i)
    text += "line " + std::to_string(i) + (i == 7 ? " needle" : "") + "\n";
  memo->Lines().Add(text);
  // The break after the last numbered line opens one more, empty line.
  ASSERT_EQ(memo->Lines().Count(), kLines + 1);
  ASSERT_TRUE(memo->AtBottom());

  ASSERT_TRUE(memo->Find("NEEDLE", false)) << "found after going round the end";
  EXPECT_EQ(memo->SelectedText(), "needle");
  EXPECT_LE(memo->TopLine(), 7) << "scrolled up to the line found";
  EXPECT_FALSE(memo->AtBottom());
  ASSERT_TRUE(memo->Find("line 19999", false));
  EXPECT_GT(memo->TopLine(), kLines - 100) << "and down again";
  ASSERT_TRUE(memo->Find("line 0", true));
  EXPECT_EQ(memo->TopLine(), 0);
  memo->Lines().Add("new");
  EXPECT_EQ(memo->TopLine(), 0) << "a view the user scrolled up stays";

  memo->SelectAll();
  const std::string all = memo->SelectedText();
  EXPECT_EQ(all.substr(0, 14), "line 0\nline 1\n");
  // The empty line left by the last break shows as two breaks in a row before "new".
  EXPECT_EQ(all.substr(all.size() - 15), "line 19999\n\nnew");
  EXPECT_EQ(memo->Text(), all + "\n");

  // The selection has to move with the lines: its start was in a deleted line and now falls on the
  // first one left.
  memo->Lines().DeleteOldest(5);
  EXPECT_EQ(memo->SelectedText().substr(0, 7), "line 5\n") << "the selection keeps what is left";
}

TEST_F(PaneView, FindSeesMarksByTheirNamesAndTextBesideThem) {
  memo->Lines().Add("plain line\nab\x1b[0m\n\xff\xc2\x85 tail\nplain again");
  const struct {
    const char* wanted;
    const char* selected;  // empty: not found
  } rows[] = {
      {"esc", "ESC"}, {"[0m", "[0m"},       {"\u203a[0", "\u203a[0"},
      {"XFF", "xFF"}, {"u+0085", "U+0085"}, {"0085\u203a tail", "0085\u203a tail"},
      {"qq", ""},     {"again", "again"},
  };
  for (const auto& row : rows) {
    memo->SelectAll();  // from the end: every find goes round it
    const bool found = memo->Find(row.wanted, false);
    EXPECT_EQ(found, *row.selected != 0) << row.wanted;
    if (found) {
      EXPECT_EQ(memo->SelectedText(), row.selected) << row.wanted;
    }
  }
}

TEST_F(PaneView, TheMouseSelectsFromLineToLine) {
  AddNumbered(0, 50);
  memo->SetTopLine(0);
  const int height = QFontMetrics(memo->Widget()->font()).lineSpacing();
  QWidget* viewport = static_cast<QAbstractScrollArea*>(memo->Widget())->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(1, 4 + height / 2));
  // The move event is built by hand to carry the left button as held down, which is what makes it
  // a drag.
  QMouseEvent drag(QEvent::MouseMove, QPointF(200, 4 + height * 3 / 2),
                   viewport->mapToGlobal(QPointF(200, 4 + height * 3 / 2)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(viewport, &drag);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 4 + height * 3 / 2));
  EXPECT_EQ(memo->SelectedText(), "line 0\nline 1");
  memo->CopySelection();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "line 0\nline 1");
}

TEST_F(PaneView, DeviceColoursShowWithoutTheirSequences) {
  // The text ends in the middle of a colour sequence, after "\x1b[3". Those bytes must be kept
  // back and not shown: the second line stays empty until the next append brings "2m" and
  // completes the sequence for green.
  memo->Lines().Append("\x1b[1;31mred\x1b[0m ok\x1b[2K\r\n\x1b[3",
                       {.deviceText = true, .lead = "12:00 "});
  memo->Lines().Append("2mgreen", {.deviceText = true});
  ASSERT_EQ(memo->Lines().Count(), 3);
  const std::vector<DrawnPiece> first = memo->LinePieces(0);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].text, "12:00 ");
  EXPECT_EQ(first[0].style, TextStyle{}) << "the time stamp in the pane's colours";
  EXPECT_EQ(first[1].text, "red");
  EXPECT_EQ(first[1].style, (TextStyle{.foreground = 0xCD0000, .bold = true}));
  EXPECT_EQ(first[2].text, " ok");
  EXPECT_EQ(first[2].style, TextStyle{});
  EXPECT_EQ(memo->Lines()[2], "green") << "a sequence split between two appends";
  EXPECT_EQ(memo->LinePieces(2)[0].style.foreground, 0x00CD00);
  ASSERT_TRUE(memo->Find("red ok", false)) << "find sees the device's text alone";
  EXPECT_EQ(memo->Text(), "12:00 red ok\n\ngreen\n");

  memo->Lines().Add("\x1b[31m");
  EXPECT_EQ(memo->Lines()[3], "\u2039ESC\u203A[31m") << "without colours ESC is its mark";
}

// A highlight draws whole lines in its colour, over the device's colours and the lead: the line
// an append continues, the lines it adds, and the lines before those it names (the earlier
// pieces of a line cut across appends), laid out afresh though they were drawn before.
TEST_F(PaneView, AHighlightDrawsWholeLinesInItsColour) {
  // The highlight differs from the red and green that device sequences give in these tests, so a
  // style that came from the device cannot pass for it.
  constexpr std::int32_t kRed = 0xFF6060;
  const TextStyle red{.foreground = kRed};
  memo->Lines().Append("before\nERR", {.lead = "12:00 "});
  memo->Lines().Append("OR", {});
  ASSERT_EQ(memo->Lines()[0], "12:00 before") << "a lead leads plain text too";
  ASSERT_FALSE(memo->PlacedPieces(1).empty());  // laid out, as a drawn line is
  ASSERT_FALSE(memo->PlacedPieces(2).empty());
  memo->Lines().Append(
      "\x1b[32m 7\x1b[0m\r\n",
      {.deviceText = true, .continueLast = true, .highlight = kRed, .highlightBefore = 1});
  memo->Lines().Append("after", {.continueLast = true});
  ASSERT_EQ(memo->Lines().Count(), 4);
  EXPECT_EQ(memo->Text(), "12:00 before\nERR\nOR 7\nafter\n");
  for (const PlacedPiece& piece : memo->PlacedPieces(0)) EXPECT_EQ(piece.piece.style, TextStyle{});
  for (int line : {1, 2}) {
    SCOPED_TRACE(line);
    for (const PlacedPiece& piece : memo->PlacedPieces(line)) EXPECT_EQ(piece.piece.style, red);
  }
  for (const PlacedPiece& piece : memo->PlacedPieces(3))
    EXPECT_EQ(piece.piece.style, TextStyle{})
        << "the line after the highlighted one is in the pane's look";
}

// A device's red on the panes' navy is drawn in a lighter red that can be read there.
TEST_F(PaneView, DeviceColoursAreDrawnReadableOnTheNavyGround) {
  memo->SetColor(TColor::Rgb(0, 0, 128));
  // Large letters have strokes wide enough to hold pixels of the full text colour, not just
  // blended edges.
  memo->SetFontSize(24);
  memo->Lines().Append("\x1b[1;31mMMMMMMMM", {.deviceText = true});
  auto* area = static_cast<QAbstractScrollArea*>(memo->Widget());
  const QImage shot = area->viewport()->grab().toImage();
  double best = 0;
  QRgb strongest = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb pixel = shot.pixel(x, y);
      // Blended edge pixels have less contrast than the letters' own colour, so the strongest
      // pixel in the picture stands for that colour. The mask takes off the alpha byte.
      const double contrast =
          rtl::ContrastRatio(static_cast<std::int32_t>(pixel & 0xFFFFFF), 0x000080);
      if (contrast > best) best = contrast, strongest = pixel;
    }
  }
  EXPECT_GE(best, rtl::kReadableContrast) << "the letters stand out from the ground";
  // Contrast alone would also be reached by white letters, so red must be more than twice as
  // strong as green and as blue.
  EXPECT_GT(qRed(strongest), 2 * qGreen(strongest)) << "and are still red";
  EXPECT_GT(qRed(strongest), 2 * qBlue(strongest));
}

// A new font size lays every line out again: marks and short pieces, whose widths are kept
// between lines, take the new font's widths.
TEST_F(PaneView, ANewFontSizeLaysOutMarksAndShortPiecesAgain) {
  // The literal is split because 'a' and 'b' are hex digits and would join the escape. The line
  // has three pieces: a mark, "ab" and another mark.
  memo->Lines().Add(
      "\x01"
      "ab\x02");
  auto widths = [&] {
    std::vector<double> all;
    for (const PlacedPiece& piece : memo->PlacedPieces(0)) all.push_back(piece.width);
    return all;
  };
  // Reading the widths here also lays the line out in the old font, so that widths kept from it
  // could wrongly come back after the change.
  const std::vector<double> before = widths();
  memo->SetFontSize(30);
  const QFontMetricsF metrics(memo->Widget()->font());
  const std::vector<PlacedPiece> placed = memo->PlacedPieces(0);
  ASSERT_EQ(placed.size(), 3u);
  for (const PlacedPiece& piece : placed) {
    EXPECT_DOUBLE_EQ(piece.width,
                     metrics.horizontalAdvance(QString::fromStdString(piece.piece.text)))
        << piece.piece.text;
  }
  EXPECT_NE(widths(), before);
}

TEST_F(PaneView, FontSizeAndFixedPitch) {
  const int designed = memo->DrawnPixelSize();
  memo->SetFontSize(20);
  EXPECT_EQ(memo->DrawnPixelSize(), 20);
  // Columns line up when narrow and wide letters take the same width.
  auto columnsLineUp = [&] {
    const QFontMetrics metrics(memo->Widget()->font());
    return metrics.horizontalAdvance("iiii") == metrics.horizontalAdvance("MMMM");
  };
  EXPECT_FALSE(columnsLineUp()) << "the designed face is proportional";
  memo->SetFixedPitch(true);
  EXPECT_TRUE(columnsLineUp()) << memo->DrawnFace();
  EXPECT_EQ(memo->DrawnPixelSize(), 20);
  memo->SetFixedPitch(false);
  // Size 0 means the designed size, not letters of no height.
  memo->SetFontSize(0);
  EXPECT_EQ(memo->DrawnPixelSize(), designed);
  EXPECT_FALSE(columnsLineUp());
}

}  // namespace

namespace {

// The pane that has the keyboard draws a frame inside its edge; the other one does not.
TEST_F(PaneView, APaneWithTheKeyboardShowsAFocusFrame) {
  // A widget gets the keyboard only in the active window, so without this wait the focus check
  // below could fail by chance.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.Widget()));
  // The viewport's left edge, pixel by pixel.
  const auto edge = [this] {
    auto* area = static_cast<QAbstractScrollArea*>(memo->Widget());
    // grab() draws the viewport afresh, so the column shows the present state of the frame without
    // waiting for a paint.
    const QImage shot = area->viewport()->grab().toImage();
    std::vector<QRgb> column;
    for (int y = 0; y < shot.height(); ++y) column.push_back(shot.pixel(0, y));
    return column;
  };
  memo->SetFocus();
  QApplication::processEvents();
  ASSERT_TRUE(memo->Widget()->hasFocus());
  const std::vector<QRgb> focused = edge();
  // Nothing but the focus changes between the two pictures, so a difference in the edge can come
  // only from the frame.
  memo->Widget()->clearFocus();  // the keyboard goes elsewhere
  QApplication::processEvents();
  ASSERT_FALSE(memo->Widget()->hasFocus());
  const std::vector<QRgb> unfocused = edge();
  EXPECT_NE(focused, unfocused) << "the frame shows with the keyboard and goes without it";
}

}  // namespace
