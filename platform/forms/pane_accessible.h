#pragma once
// Internal to platform/forms: a pane as assistive technology sees it. Qt would show the pane as
// a nameless filler holding its scroll bars; this gives it read-only multi-line text that a
// screen reader can read, with the caret, the selection and the place under a point.

#include <QAccessibleWidget>

namespace forms {

class PaneWidget;

class PaneAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit PaneAccessible(PaneWidget* pane);

  QAccessible::State state() const override;
  QString text(QAccessible::Text kind) const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  // Offsets count UTF-16 units of the pane's whole text: every line as shown, the lines joined
  // by one line break each.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

 private:
  PaneWidget* Pane() const;
};

// Installed once by the application: makes the accessible object of every pane.
QAccessibleInterface* MakePaneAccessible(const QString& className, QObject* object);

}  // namespace forms
