#pragma once
// Internal to platform/forms: conversions between the library's values and Qt's.

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/forms/test_seams.h"
#include "platform/forms/types.h"

class QFileDialog;
class QWidget;

namespace forms {

inline QString ToQt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }
// A byte string as it is shown on one line: every byte visible (shown_text.h).
QString ShownQt(std::string_view bytes);
// A byte string shown on several lines (message boxes): its line breaks break the lines.
QString ShownLinesQt(std::string_view bytes);

QFont QtFont(const TFont& font);
// Applies font and font colour to a widget.
void ApplyFont(QWidget* widget, const TFont& font);
// Runs a file dialog set up by the caller, `fileName` chosen beforehand when not empty. True
// with `fileName` set to the file chosen; false, `fileName` unchanged, when none was.
bool RunFileDialog(QFileDialog& dialog, std::string& fileName);

// Hooks of test_seams.h, as the library reads them.
const std::function<void(const MessageBoxShown&)>& MessageBoxHook();
const std::function<std::optional<std::string>(const TOpenDialog&)>& OpenDialogHook();
const std::function<std::optional<std::string>(const TSaveDialog&)>& SaveDialogHook();
const std::function<std::optional<std::string>(const InputQueryShown&)>& InputQueryHook();
std::optional<QMargins> FrameMarginsOverride();
// The panes' clock for pacing their drawing: milliseconds of a steady clock, or the test's.
std::int64_t PaneClockMs();
// Whether a test listens to what the panes tell assistive technology, and telling it.
bool PaneNewsWanted();
void TellPaneNewsForTesting(const std::string& line);
// Every live form looks at its frame again (form.cpp).
void RecheckFrames();

}  // namespace forms
