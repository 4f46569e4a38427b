#include "platform/forms/qt_support.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include <utility>

namespace forms {
namespace {

std::function<void(const MessageBoxShown&)> messageBoxHook;
std::function<std::optional<std::string>(const TOpenDialog&)> openDialogHook;
std::optional<QMargins> frameMargins;

}  // namespace

QFont QtFont(const TFont& font) {
  QFont result;
  const QString face = ToQt(font.name);
  if (QFontDatabase::hasFamily(face)) {
    result.setFamily(face);
  } else {
    result = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  }
  result.setPixelSize(font.height < 0 ? -font.height : (font.height > 0 ? font.height : 11));
  return result;
}

void ApplyFont(QWidget* widget, const TFont& font) {
  widget->setFont(QtFont(font));
  if (!font.color.system) {
    QPalette palette = widget->palette();
    const QColor color(font.color.red, font.color.green, font.color.blue);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
  }
}

const std::function<void(const MessageBoxShown&)>& MessageBoxHook() { return messageBoxHook; }

const std::function<std::optional<std::string>(const TOpenDialog&)>& OpenDialogHook() {
  return openDialogHook;
}

std::optional<QMargins> FrameMarginsOverride() { return frameMargins; }

void SetMessageBoxHookForTesting(std::function<void(const MessageBoxShown&)> hook) {
  messageBoxHook = std::move(hook);
}

void SetOpenDialogHookForTesting(
    std::function<std::optional<std::string>(const TOpenDialog&)> hook) {
  openDialogHook = std::move(hook);
}

void SetFrameMarginsForTesting(int left, int top, int right, int bottom) {
  if (left == 0 && top == 0 && right == 0 && bottom == 0) {
    frameMargins.reset();
  } else {
    frameMargins = QMargins(left, top, right, bottom);
  }
}

}  // namespace forms
