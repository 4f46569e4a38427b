/*
 * Turns byte strings and TFont values into the strings, fonts and palettes Qt takes, and runs file
 * dialogs for the dialog classes. It also keeps the hooks, clock and frame margins a test may set.
 * These are namespace variables, empty until a setter fills them, and the library reads them
 * through the accessors here. A value set stays in force for the whole process, so a test passes
 * an empty function, or resets the margins, to bring the normal behaviour back.
 */
#include "platform/forms/qt_support.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include <chrono>
#include <utility>
#include <vector>

#include "platform/rtl/pane_text.h"
#include "platform/rtl/shown_text.h"

namespace forms {
namespace {

std::function<void(const MessageBoxShown&)> messageBoxHook;
std::function<std::optional<std::string>(const TOpenDialog&)> openDialogHook;
std::function<std::optional<std::string>(const TSaveDialog&)> saveDialogHook;
std::function<std::optional<std::string>(const InputQueryShown&)> inputQueryHook;
std::optional<QMargins> frameMargins;
std::function<std::int64_t()> paneClock;
std::function<void(const std::string&)> paneNews;

// Faces for a named face the machine lacks, closest first. The designs were laid out in a narrow
// sans face, so a condensed sans keeps their texts inside their designed widths best.
QString AvailableFace(const QString& face) {
  if (QFontDatabase::hasFamily(face)) return face;
  for (const char* narrow : {"Microsoft Sans Serif", "DejaVu Sans Condensed",
                             "Liberation Sans Narrow", "Nimbus Sans Narrow"}) {
    if (QFontDatabase::hasFamily(narrow)) return narrow;
  }
  // With none of those installed the system's general font is used, so the caller gets a family to
  // work with.
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

}  // namespace

QString ShownQt(std::string_view bytes) { return ToQt(rtl::ShowBytes(bytes).text); }

QString ShownLinesQt(std::string_view bytes) {
  const std::vector<std::string> lines = rtl::PaneLines(bytes);
  // front() relies on PaneLines giving at least one line, for empty bytes too. Breaks go only
  // between lines: "a" and "b" become "a\nb", with none at the end.
  std::string text = lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i) text.append("\n").append(lines[i]);
  return ToQt(text);
}

QFont QtFont(const TFont& font) {
  QFont result;
  result.setFamily(AvailableFace(ToQt(font.name)));
  // The sign of the height is dropped and 0 becomes 11, as Qt takes only pixel sizes above zero:
  // -13 and 13 both give 13.
  result.setPixelSize(font.height < 0 ? -font.height : (font.height > 0 ? font.height : 11));
  return result;
}

void ApplyFont(QWidget* widget, const TFont& font) {
  widget->setFont(QtFont(font));
  // A system colour leaves the palette alone. Otherwise both roles are set, since labels draw with
  // WindowText and edits with Text.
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

const std::function<std::optional<std::string>(const TSaveDialog&)>& SaveDialogHook() {
  return saveDialogHook;
}

const std::function<std::optional<std::string>(const InputQueryShown&)>& InputQueryHook() {
  return inputQueryHook;
}

std::optional<QMargins> FrameMarginsOverride() { return frameMargins; }

std::int64_t PaneClockMs() {
  // The steady clock's starting point is unspecified, so only the difference between two readings
  // means anything.
  if (paneClock) return paneClock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetPaneClockForTesting(std::function<std::int64_t()> clock) { paneClock = std::move(clock); }

bool PaneNewsWanted() { return static_cast<bool>(paneNews); }

void TellPaneNewsForTesting(const std::string& line) {
  if (paneNews) paneNews(line);
}

void SetPaneNewsHookForTesting(std::function<void(const std::string&)> hook) {
  paneNews = std::move(hook);
}

void SetSaveDialogHookForTesting(
    std::function<std::optional<std::string>(const TSaveDialog&)> hook) {
  saveDialogHook = std::move(hook);
}

void SetInputQueryHookForTesting(
    std::function<std::optional<std::string>(const InputQueryShown&)> hook) {
  inputQueryHook = std::move(hook);
}

void SetMessageBoxHookForTesting(std::function<void(const MessageBoxShown&)> hook) {
  messageBoxHook = std::move(hook);
}

void SetOpenDialogHookForTesting(
    std::function<std::optional<std::string>(const TOpenDialog&)> hook) {
  openDialogHook = std::move(hook);
}

void SetFrameMarginsForTesting(int left, int top, int right, int bottom) {
  frameMargins = QMargins(left, top, right, bottom);
  // Has forms that are already open take up the new margins too.
  RecheckFrames();
}

void ResetFrameMarginsForTesting() {
  frameMargins.reset();
  RecheckFrames();
}

bool RunFileDialog(QFileDialog& dialog, std::string& fileName) {
  if (!fileName.empty()) dialog.selectFile(ToQt(fileName));
  // exec blocks in its own event loop until the dialog closes. Only the first selected file is
  // taken.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = FromQt(dialog.selectedFiles().front());
  return true;
}

}  // namespace forms
