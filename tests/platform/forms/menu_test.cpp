// Context menus and keys of controls, on the offscreen platform.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/forms/forms.h"

namespace {

using namespace forms;

// The callbacks capture the locals by reference, so the test changes the state behind the menu
// without touching the items again. An item is checkable because it has a Checked callback, not
// because that callback returns true.
TEST(ContextMenu, ShowsItemsAsTheyAreWhenOpenedAndRunsOnlyEnabledOnes) {
  TForm form;
  auto* memo = new TMemo(&form);
  bool hex = false;
  bool running = false;
  int clears = 0;
  AddMenuItem(*memo,
              {.Caption = "Hex", .Checked = [&] { return hex; }, .OnClick = [&] { hex = !hex; }});
  // A "-" row takes an index like the others, so "Clear" is item 2, but it can't be clicked.
  AddMenuItem(*memo, {.Caption = "-"});
  AddMenuItem(*memo, {.Caption = "Clear",
                      .ShortCut = "Ctrl+L",
                      .Enabled = [&] { return !running; },
                      .OnClick = [&] { ++clears; }});

  std::vector<TMenuItemState> items = MenuItems(*memo);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].Checkable);
  EXPECT_FALSE(items[0].Checked);
  EXPECT_FALSE(items[2].Checkable);
  EXPECT_EQ(items[2].ShortCut, "Ctrl+L");

  EXPECT_TRUE(ClickMenuItem(*memo, "Hex"));
  // The earlier list is a copy of the state at the time it was made, so the items must be asked
  // for again to see hex turned to true.
  EXPECT_TRUE(MenuItems(*memo)[0].Checked) << "the check mark is read again at each opening";
  EXPECT_TRUE(ClickMenuItem(*memo, "Clear"));
  running = true;
  EXPECT_FALSE(MenuItems(*memo)[2].Enabled);
  EXPECT_FALSE(ClickMenuItem(*memo, "Clear")) << "a disabled item does not run";
  EXPECT_FALSE(ClickMenuItem(*memo, "-"));
  EXPECT_FALSE(ClickMenuItem(*memo, "Paste"));
  // Two clicks on "Clear" were tried, one before running was set and one after, and only the first
  // counted.
  EXPECT_EQ(clears, 1);
  EXPECT_TRUE(MenuItems(form).empty()) << "menus belong to one control";
}

// Items of one radio group are one choice: the opened menu draws them as radio items of an
// exclusive group; an item outside it stays a check box.
TEST(ContextMenu, ARadioGroupIsOneChoiceInTheOpenedMenu) {
  TForm form;
  auto* memo = new TMemo(&form);
  int chosen = 1;
  // The index is captured by value because each lambda outlives its turn of the loop, while chosen
  // is shared by reference. With chosen at 1, only "Choice 1" starts checked.
  for (int i = 0; i < 3; ++i) {
    AddMenuItem(*memo, {.Caption = "Choice " + std::to_string(i),
                        .Checked = [&chosen, i] { return chosen == i; },
                        .RadioGroup = "choices",
                        .OnClick = [&chosen, i] { chosen = i; }});
  }
  AddMenuItem(*memo, {.Caption = "Switch", .Checked = [] { return true; }, .OnClick = [] {}});
  const std::vector<TMenuItemState> items = MenuItems(*memo);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(items[0].Radio && items[1].Radio && items[2].Radio);
  EXPECT_FALSE(items[3].Radio);
  form.Show();
  // A scroll area takes mouse and context menu events on its viewport, so the event goes there and
  // not to the outer widget. The static_cast is unchecked and relies on the memo's widget being a
  // scroll area.
  QWidget* viewport = static_cast<QAbstractScrollArea*>(memo->Widget())->viewport();
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                          viewport->mapToGlobal(QPoint(5, 5)));
  // sendEvent returns only after the event is handled, so the popup is up by the next line. This
  // needs a menu that opens without blocking: one that ran its own loop would hold the test here.
  QApplication::sendEvent(viewport, &click);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 4);
  ASSERT_NE(actions[0]->actionGroup(), nullptr);
  EXPECT_TRUE(actions[0]->actionGroup()->isExclusive());
  // Comparing the pointers shows that the three items share one group object, not three groups of
  // one.
  EXPECT_EQ(actions[1]->actionGroup(), actions[0]->actionGroup());
  EXPECT_EQ(actions[2]->actionGroup(), actions[0]->actionGroup());
  EXPECT_EQ(actions[3]->actionGroup(), nullptr);
  EXPECT_TRUE(actions[1]->isChecked());
  // Triggering runs the item's OnClick, which sets chosen to 2, and the exclusive group takes the
  // mark off "Choice 1" in the menu that is still open.
  actions[2]->trigger();
  EXPECT_EQ(chosen, 2);
  EXPECT_FALSE(actions[1]->isChecked()) << "one choice at a time";
  menu->close();
  form.Close();
}

TEST(ContextMenu, TheRightButtonOpensItInPlaceOfTheControlsOwnMenu) {
  TForm form;
  auto* memo = new TMemo(&form);
  AddMenuItem(*memo, {.Caption = "Clear", .OnClick = [] {}});
  form.Show();
  QWidget* viewport = static_cast<QAbstractScrollArea*>(memo->Widget())->viewport();
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                          viewport->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(viewport, &click);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  // Exactly one row means that none of the memo's own rows were mixed in, unlike the edit, which
  // keeps its rows.
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Clear");
  menu->close();
  form.Close();
}

TEST(ContextMenu, KeysWorkWhereTheirScopeSays) {
  TForm form;
  auto* memo = new TMemo(&form);
  auto* edit = new TEdit(&form);
  int paneKeys = 0;
  int windowKeys = 0;
  // No KeyScope is given here, so this item shows the default: the key works only while the memo
  // has the focus.
  AddMenuItem(*memo, {.Caption = "Clear", .ShortCut = "Ctrl+L", .OnClick = [&] { ++paneKeys; }});
  AddMenuItem(form, {.Caption = "Close",
                     .ShortCut = "Ctrl+Q",
                     .KeyScope = TMenuItem::Scope::Window,
                     .OnClick = [&] { ++windowKeys; }});
  form.Show();
  QApplication::setActiveWindow(form.Widget());
  // Shortcuts and focus need an active window, and activation may come later than the request.
  // Without the wait, focusWidget() could be null below.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.Widget()));

  edit->SetFocus();
  // The key goes to whichever widget holds the focus at that moment, so the result depends on
  // SetFocus and not on a widget picked by the test.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(paneKeys, 0) << "the pane's key needs the pane's focus";
  EXPECT_EQ(windowKeys, 1) << "the window's key works from any control";

  memo->SetFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(paneKeys, 1);
  form.Close();
}

}  // namespace

namespace {

TEST(ContextMenu, ARowsCaptionCanFollowTheStateAndAnEmptyOneHidesIt) {
  TForm form;
  std::string name;
  int runs = 0;
  // The item has no fixed Caption. CaptionNow is asked for each listing and each click, so
  // changing name is enough to show, rename or hide the row.
  AddMenuItem(form, {.ShortCut = "Alt+1",
                     .KeyScope = TMenuItem::Scope::Window,
                     .OnClick = [&] { ++runs; },
                     .CaptionNow = [&] { return name; }});
  EXPECT_TRUE(MenuItems(form).empty()) << "no name, no row";
  name = "ping";
  ASSERT_EQ(MenuItems(form).size(), 1u);
  EXPECT_EQ(MenuItems(form)[0].Caption, "ping");
  EXPECT_TRUE(ClickMenuItem(form, "ping"));
  // After the rename the old caption matches nothing, so runs goes from 1 to 2 through "reset"
  // alone.
  name = "reset";
  EXPECT_FALSE(ClickMenuItem(form, "ping")) << "found by the caption it shows now";
  EXPECT_TRUE(ClickMenuItem(form, "reset"));
  EXPECT_EQ(runs, 2);
}

TEST(ContextMenu, AnEditKeepsItsOwnRowsAboveTheAddedOnes) {
  TForm form;
  auto* edit = new TEdit(&form);
  AddMenuItem(*edit, {.Caption = "Line end: CR", .OnClick = [] {}});
  form.Show();
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                          edit->Widget()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(edit->Widget(), &click);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> texts;
  for (QAction* action : menu->actions()) texts.push_back(action->text().toStdString());
  // Only a lower bound is checked, because the number of standard rows belongs to Qt. The added
  // row must be the last.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.back(), "Line end: CR");
  // A part of the text is searched for, since a standard row can also carry a mnemonic sign and
  // its key.
  EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                         [](const std::string& t) { return t.find("Paste") != std::string::npos; }),
            texts.end())
      << "the edit's own Paste stays";
  menu->close();
  form.Close();
}

}  // namespace
