/*
 * Keeps a list of menu items for a control and turns it into keys and a context menu. The list
 * lives in an object that is a child of the control's widget: adding an item creates that object
 * on first use, while the query functions only look for it. A key is bound as soon as its item is
 * added, but the menu is built afresh at each opening from the rows' current state. Keys, menu
 * choices and clicks by caption all end in the same run step, which checks once more whether the
 * item is enabled.
 */
#include "platform/forms/menu.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

#include <map>
#include <memory>
#include <utility>

#include "platform/forms/control.h"
#include "platform/forms/qt_support.h"

namespace forms {
namespace {

// The rows of one control's menu, kept on its widget (deleted with it).
class MenuRows : public QObject {
 public:
  explicit MenuRows(QWidget* widget) : QObject(widget), widget_(widget) {
    setObjectName(kName);
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& at) { Show(at); });
  }

  // The rows of `widget`, or nullptr (a class without Q_OBJECT is found by its name).
  static MenuRows* Find(const QWidget* widget) {
    // The search stops at direct children, so the rows of a nested control are not taken for this
    // one's. The cast relies on no other direct child bearing this object name.
    return static_cast<MenuRows*>(widget->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
  }
  static MenuRows* Of(QWidget* widget) {
    MenuRows* rows = Find(widget);
    return rows ? rows : new MenuRows(widget);
  }

  // Both vectors grow together, so one index serves both. An item without ShortCut gets no key at
  // all, even when OtherShortCut is set.
  void Add(TMenuItem item, bool inMenu) {
    items_.push_back(std::move(item));
    inMenu_.push_back(inMenu);
    const TMenuItem& added = items_.back();
    if (added.ShortCut.empty()) return;
    auto* key = new QAction(widget_);
    QList<QKeySequence> keys{QKeySequence(ToQt(added.ShortCut), QKeySequence::PortableText)};
    if (!added.OtherShortCut.empty()) {
      keys.append(QKeySequence(ToQt(added.OtherShortCut), QKeySequence::PortableText));
    }
    key->setShortcuts(keys);
    key->setShortcutContext(added.KeyScope == TMenuItem::Scope::Window
                                ? Qt::WindowShortcut
                                : Qt::WidgetWithChildrenShortcut);
    // The lambda holds an index because a reference into items_ would dangle once the vector
    // grows. Items are only ever appended, so the index keeps meaning the same item.
    const std::size_t index = items_.size() - 1;
    QObject::connect(key, &QAction::triggered, this, [this, index] { Run(index); });
    widget_->addAction(key);
  }

  // The rows shown now, each with the index of its item.
  std::vector<std::pair<std::size_t, TMenuItemState>> Shown() const {
    // The index paired with a row is the item's place in items_, not the row's place in the menu:
    // with a key-only item at 0 and a visible one at 1, the only row carries index 1.
    std::vector<std::pair<std::size_t, TMenuItemState>> rows;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (!inMenu_[i]) continue;
      const TMenuItem& item = items_[i];
      const std::string caption = item.CaptionNow ? item.CaptionNow() : item.Caption;
      if (caption.empty()) continue;
      rows.push_back(
          {i,
           {caption, item.ShortCut, item.Checked && (!item.CheckableNow || item.CheckableNow()),
            item.Checked && item.Checked(), !item.Enabled || item.Enabled(),
            !item.RadioGroup.empty()}});
    }
    return rows;
  }

  std::vector<TMenuItemState> States() const {
    std::vector<TMenuItemState> states;
    for (auto& [index, state] : Shown()) states.push_back(std::move(state));
    return states;
  }

  // The first shown row with this caption decides: when it is disabled the answer is false, and a
  // later row of the same caption is not tried.
  bool Click(std::string_view caption) {
    for (const auto& [index, state] : Shown()) {
      if (state.Caption == caption && state.Caption != "-") return Run(index);
    }
    return false;
  }

 private:
  // Enabled is asked again here, since the state may have changed after the menu opened. An
  // enabled item without OnClick does nothing and still counts as run.
  bool Run(std::size_t index) {
    const TMenuItem& item = items_[index];
    if (item.Enabled && !item.Enabled()) return false;
    if (item.OnClick) item.OnClick();
    return true;
  }

  // Opens the menu without a nested loop: an item may close the window that owns the menu.
  void Show(const QPoint& at) {
    // An edit keeps its own rows (undo, cut, copy, paste...) above ours.
    auto* edit = qobject_cast<QLineEdit*>(widget_);
    QMenu* menu = edit ? edit->createStandardContextMenu() : new QMenu();
    if (edit) menu->addSeparator();
    // popup() returns at once, so the menu must outlive this function; it deletes itself on
    // closing, together with the action groups it owns.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::map<std::string, QActionGroup*> groups;
    for (const auto& [index, state] : Shown()) {
      const std::size_t i = index;
      if (state.Caption == "-") {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(ToQt(state.Caption));
      action->setShortcut(QKeySequence(ToQt(state.ShortCut), QKeySequence::PortableText));
      action->setCheckable(state.Checkable);
      action->setChecked(state.Checked);
      action->setEnabled(state.Enabled);
      if (state.Radio) {
        const std::string& name = items_[i].RadioGroup;
        // The reference points into the map, so a group made here is found by the next row of the
        // same name: two rows named "size" share one group, and a row named "font" starts another.
        QActionGroup*& group = groups[name];
        if (!group) group = new QActionGroup(menu);  // exclusive: drawn as radio items
        action->setActionGroup(group);
      }
      QObject::connect(action, &QAction::triggered, this, [this, i] { Run(i); });
    }
    // A scroll area reports the position in its viewport.
    QWidget* origin = widget_;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_)) origin = area->viewport();
    menu->popup(origin->mapToGlobal(at));
  }

  static constexpr const char* kName = "forms-menu-rows";
  QWidget* widget_;
  std::vector<TMenuItem> items_;
  std::vector<bool> inMenu_;  // false: a key alone, with no row in the menu
};

}  // namespace

void AddMenuItem(TControl& control, TMenuItem item) {
  MenuRows::Of(control.Widget())->Add(std::move(item), true);
}

void AddKey(TControl& control, TMenuItem item) {
  MenuRows::Of(control.Widget())->Add(std::move(item), false);
}

// Asking creates no rows, so a control that never had an item keeps its default menu and yields an
// empty list.
std::vector<TMenuItemState> MenuItems(const TControl& control) {
  const MenuRows* rows = MenuRows::Find(control.Widget());
  return rows ? rows->States() : std::vector<TMenuItemState>{};
}

bool ClickMenuItem(const TControl& control, std::string_view caption) {
  MenuRows* rows = MenuRows::Find(control.Widget());
  return rows && rows->Click(caption);
}

}  // namespace forms
