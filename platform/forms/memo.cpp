#include "platform/forms/memo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

#include "platform/forms/pane_text.h"
#include "platform/forms/qt_support.h"

namespace forms {
namespace {

const QColor kMarkGround(48, 48, 168);

}  // namespace

// A read-only plain-text pane that takes Enter itself (and does nothing with it).
class PaneWidget : public QPlainTextEdit {
 public:
  explicit PaneWidget(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      event->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
};

TMemo::TMemo(TWinControl* parent)
    : TControl(parent, new PaneWidget(parent->ClientWidget())), lines_(*this) {
  pane_ = static_cast<PaneWidget*>(Widget());
  SetTabOrder(0);
}

void TMemo::SetColor(TColor background) {
  QPalette palette = pane_->palette();
  palette.setColor(QPalette::Base, QColor(background.red, background.green, background.blue));
  pane_->setPalette(palette);
}

void TMemo::SetFont(const TFont& font) {
  ApplyFont(pane_, font);
  // The scroll bars keep the application's colours; only the text takes the pane's. Each role
  // is set explicitly: a palette with nothing set would inherit the pane's again.
  QPalette bars = QApplication::palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    bars.setColor(role, bars.color(role));
  }
  pane_->verticalScrollBar()->setPalette(bars);
  pane_->horizontalScrollBar()->setPalette(bars);
}

void TMemo::Repaint() {
  if (!changed_) return;
  pane_->viewport()->repaint();
  changed_ = false;
}

void TMemoLines::Add(std::string_view bytes) {
  const std::vector<MarkedLine> lines = MarkedPaneLines(bytes);
  QTextDocument* document = memo_.pane_->document();
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  const QTextCharFormat text;
  // Marks sit on a lighter ground, so ‹ESC› received as text still differs from an ESC byte.
  QTextCharFormat mark;
  mark.setBackground(kMarkGround);
  bool first = true;
  for (const MarkedLine& line : lines) {
    if (!(first && count_ == 0)) cursor.insertBlock(QTextBlockFormat(), text);
    std::size_t done = 0;
    for (const auto& [start, length] : line.marks) {
      cursor.insertText(ToQt(std::string_view(line.text).substr(done, start - done)), text);
      cursor.insertText(ToQt(std::string_view(line.text).substr(start, length)), mark);
      done = start + length;
    }
    cursor.insertText(ToQt(std::string_view(line.text).substr(done)), text);
    first = false;
  }
  cursor.endEditBlock();
  count_ += static_cast<int>(lines.size());
  memo_.changed_ = true;
  QScrollBar* bar = memo_.pane_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void TMemoLines::Delete(int index) {
  if (index < 0 || index >= count_) return;
  if (count_ == 1) {
    Clear();
    return;
  }
  QTextDocument* document = memo_.pane_->document();
  const QTextBlock block = document->findBlockByNumber(index);
  QTextCursor cursor(block);
  if (index < count_ - 1) {
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);  // with its break
  } else {
    cursor.movePosition(QTextCursor::PreviousBlock);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
  }
  cursor.removeSelectedText();
  --count_;
  memo_.changed_ = true;
}

void TMemoLines::Clear() {
  memo_.pane_->document()->clear();
  count_ = 0;
  memo_.changed_ = true;
}

std::string TMemoLines::operator[](int index) const {
  if (index < 0 || index >= count_) return {};
  return FromQt(memo_.pane_->document()->findBlockByNumber(index).text());
}

}  // namespace forms
