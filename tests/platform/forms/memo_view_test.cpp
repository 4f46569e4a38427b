// What a pane's view does as lines come and go, find and the selection, on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include <string>

#include "platform/forms/forms.h"

namespace {

using namespace forms;

class PaneView : public ::testing::Test {
 protected:
  void SetUp() override {
    memo = new TMemo(&form);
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
  memo->Lines().DeleteOldest(1000);
  EXPECT_EQ(memo->Lines().Count(), 0);
}

TEST_F(PaneView, AddNewestKeepsOnlyTheLastLinesOfAText) {
  memo->Lines().AddNewest("a\nb\nc\nd", 2);
  ASSERT_EQ(memo->Lines().Count(), 2);
  EXPECT_EQ(memo->Lines()[0], "c");
  EXPECT_EQ(memo->Lines()[1], "d");
  EXPECT_EQ(memo->Text(), "c\nd\n");
}

TEST_F(PaneView, FindGoesBothWaysRoundTheEndsAndIgnoresCase) {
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
  memo->Lines().Add(std::string("A\0B\r\nOK", 7));
  QApplication::clipboard()->setText("before");
  memo->CopySelection();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before") << "no selection: no copy";
  memo->SelectAll();
  EXPECT_EQ(memo->SelectedText(), "A\u2039NUL\u203AB\nOK");
  memo->CopySelection();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "A\u2039NUL\u203AB\nOK")
      << "what is shown, the zero byte's mark included";
}

}  // namespace
