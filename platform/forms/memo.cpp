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

#include <algorithm>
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

void TMemoLines::Add(std::string_view bytes) { memo_.AddLines(MarkedPaneLines(bytes), 0); }

namespace {

// The end of `bytes` that holds its last `count` lines, split as PaneLines splits (CR LF, lone
// CR, lone LF), so that a long text is shown without converting what would not be kept.
std::string_view LastLines(std::string_view bytes, std::size_t count) {
  std::size_t breaks = 0;
  for (std::size_t i = bytes.size(); i > 0; --i) {
    const char c = bytes[i - 1];
    if (c != '\n' && c != '\r') continue;
    if (++breaks == count) return bytes.substr(i);
    if (c == '\n' && i > 1 && bytes[i - 2] == '\r') --i;  // one break
  }
  return bytes;
}

}  // namespace

void TMemoLines::AddNewest(std::string_view bytes, int maxLines) {
  if (maxLines <= 0) return;
  const auto keep = static_cast<std::size_t>(maxLines);
  const std::vector<MarkedLine> lines = MarkedPaneLines(LastLines(bytes, keep));
  memo_.AddLines(lines, lines.size() > keep ? lines.size() - keep : 0);
}

void TMemo::AddLines(const std::vector<MarkedLine>& lines, std::size_t first) {
  if (first >= lines.size()) return;
  const bool follow = AtBottom();
  QTextCursor cursor(pane_->document());
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  const QTextCharFormat text;
  // Marks sit on a lighter ground, so ‹ESC› received as text still differs from an ESC byte.
  QTextCharFormat mark;
  mark.setBackground(kMarkGround);
  for (std::size_t i = first; i < lines.size(); ++i) {
    const MarkedLine& line = lines[i];
    if (!(i == first && lines_.count_ == 0)) cursor.insertBlock(QTextBlockFormat(), text);
    std::size_t done = 0;
    for (const auto& [start, length] : line.marks) {
      cursor.insertText(ToQt(std::string_view(line.text).substr(done, start - done)), text);
      cursor.insertText(ToQt(std::string_view(line.text).substr(start, length)), mark);
      done = start + length;
    }
    cursor.insertText(ToQt(std::string_view(line.text).substr(done)), text);
  }
  cursor.endEditBlock();
  lines_.count_ += static_cast<int>(lines.size() - first);
  changed_ = true;
  if (follow) SetTopLine(pane_->verticalScrollBar()->maximum());
}

void TMemoLines::DeleteOldest(int count) {
  if (count <= 0) return;
  if (count >= count_) {
    Clear();
    return;
  }
  QScrollBar* bar = memo_.pane_->verticalScrollBar();
  const bool follow = memo_.AtBottom();
  const int top = bar->value();
  // One selection from the start to the first kept line, in one edit: moving block by block
  // costs a layout step per line.
  QTextDocument* document = memo_.pane_->document();
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  cursor.setPosition(document->findBlockByNumber(count).position(), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  cursor.endEditBlock();
  count_ -= count;
  memo_.changed_ = true;
  bar->setValue(follow ? bar->maximum() : std::max(top - count, 0));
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
  QScrollBar* bar = memo_.pane_->verticalScrollBar();
  const bool follow = memo_.AtBottom();
  const int top = bar->value();
  cursor.removeSelectedText();
  --count_;
  memo_.changed_ = true;
  if (follow) {
    bar->setValue(bar->maximum());
  } else if (index < top) {
    bar->setValue(top - 1);  // the lines in view move up by the one deleted above them
  }
}

void TMemoLines::Clear() {
  memo_.pane_->document()->clear();
  count_ = 0;
  memo_.changed_ = true;
}

std::string TMemo::Text() const {
  std::string text;
  for (QTextBlock block = pane_->document()->begin(); lines_.count_ > 0 && block.isValid();
       block = block.next()) {
    text += FromQt(block.text());
    text += '\n';
  }
  return text;
}

std::string TMemo::SelectedText() const {
  // Qt marks the breaks inside a selection with the paragraph separator.
  return FromQt(pane_->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
}

void TMemo::SelectAll() { pane_->selectAll(); }

void TMemo::CopySelection() {
  if (pane_->textCursor().hasSelection()) pane_->copy();
}

bool TMemo::Find(std::string_view text, bool backward) {
  if (text.empty()) return false;
  const QString wanted = ToQt(text);
  const QTextDocument::FindFlags flags =
      backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  if (pane_->find(wanted, flags)) return true;
  // Round the end once: from the other end of the pane.
  const QTextCursor before = pane_->textCursor();
  const int top = TopLine();
  QTextCursor edge(pane_->document());
  edge.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
  pane_->setTextCursor(edge);
  if (pane_->find(wanted, flags)) return true;
  pane_->setTextCursor(before);
  SetTopLine(top);
  return false;
}

int TMemo::TopLine() const { return pane_->verticalScrollBar()->value(); }

void TMemo::SetTopLine(int line) { pane_->verticalScrollBar()->setValue(line); }

bool TMemo::AtBottom() const {
  const QScrollBar* bar = pane_->verticalScrollBar();
  return bar->value() >= bar->maximum();
}

std::string TMemoLines::operator[](int index) const {
  if (index < 0 || index >= count_) return {};
  return FromQt(memo_.pane_->document()->findBlockByNumber(index).text());
}

}  // namespace forms
