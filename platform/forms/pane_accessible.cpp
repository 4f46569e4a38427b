/*
 * Presents the pane to assistive technology as one read-only, multi-line text. Callers speak in
 * character offsets into the whole text, while the pane works with places; nearly every method
 * converts one into the other and leaves the work to the pane. Nothing is cached here, so each
 * answer reflects the pane's state at the time of the call.
 */
#include "platform/forms/pane_accessible.h"

#include <algorithm>

#include "platform/forms/pane_widget.h"

namespace forms {

PaneAccessible::PaneAccessible(PaneWidget* pane)
    : QAccessibleWidget(pane, QAccessible::EditableText) {}

PaneWidget* PaneAccessible::Pane() const { return static_cast<PaneWidget*>(widget()); }

QAccessible::State PaneAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  // The role given in the constructor is that of editable text, so this flag is what tells a
  // reader that typing has no effect.
  state.readOnly = true;
  state.multiLine = true;
  state.selectableText = true;
  return state;
}

QString PaneAccessible::text(QAccessible::Text kind) const {
  if (kind == QAccessible::Value) return Pane()->WholeText();
  return QAccessibleWidget::text(kind);
}

void* PaneAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

void PaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || !Pane()->HasSelection()) return;
  // The cursor lies before the anchor when the user selected backwards: anchor 9 and cursor 4 are
  // reported as 4 to 9.
  const int anchor = Pane()->OffsetOf(Pane()->Anchor());
  const int cursor = Pane()->OffsetOf(Pane()->Cursor());
  *startOffset = std::min(anchor, cursor);
  *endOffset = std::max(anchor, cursor);
}

int PaneAccessible::selectionCount() const { return Pane()->HasSelection() ? 1 : 0; }

void PaneAccessible::addSelection(int startOffset, int endOffset) {
  setSelection(0, startOffset, endOffset);
}

void PaneAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex != 0) return;
  // An empty selection at the cursor drops the selected range and leaves the cursor where it is.
  Pane()->Select(Pane()->Cursor(), Pane()->Cursor());
}

void PaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  Pane()->Select(Pane()->PlaceOf(startOffset), Pane()->PlaceOf(endOffset));
}

int PaneAccessible::cursorPosition() const { return Pane()->OffsetOf(Pane()->Cursor()); }

void PaneAccessible::setCursorPosition(int position) {
  const PanePlace place = Pane()->PlaceOf(position);
  Pane()->Select(place, place);
}

QString PaneAccessible::text(int startOffset, int endOffset) const {
  const QString& whole = Pane()->WholeText();
  // The end is settled first because it is the upper bound for the start. In a text of 10
  // characters, 8 to -1 gives the last two, and 12 to 15 gives an empty string.
  if (endOffset < 0 || endOffset > whole.size()) endOffset = static_cast<int>(whole.size());
  startOffset = std::clamp(startOffset, 0, endOffset);
  return whole.mid(startOffset, endOffset - startOffset);
}

int PaneAccessible::characterCount() const { return static_cast<int>(Pane()->WholeText().size()); }

QRect PaneAccessible::characterRect(int offset) const {
  const QRect inView = Pane()->CharacterRect(Pane()->PlaceOf(offset));
  if (inView.isNull()) return {};
  // The pane answers in viewport coordinates, whereas accessibility clients expect screen
  // coordinates.
  return QRect(Pane()->viewport()->mapToGlobal(inView.topLeft()), inView.size());
}

int PaneAccessible::offsetAtPoint(const QPoint& point) const {
  const QPoint inView = Pane()->viewport()->mapFromGlobal(point);
  if (!Pane()->viewport()->rect().contains(inView)) return -1;
  return Pane()->OffsetOf(Pane()->PlaceAt(inView));
}

void PaneAccessible::scrollToSubstring(int startIndex, int endIndex) {
  // The range also becomes the pane's selection, replacing the one there was.
  Pane()->Select(Pane()->PlaceOf(startIndex), Pane()->PlaceOf(endIndex));
}

QString PaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = offset;
  return {};
}

// Returning nullptr for other objects lets Qt go on to its other factories.
QAccessibleInterface* MakePaneAccessible(const QString&, QObject* object) {
  if (auto* pane = dynamic_cast<PaneWidget*>(object)) return new PaneAccessible(pane);
  return nullptr;
}

}  // namespace forms
