/*
 * Asks for one or several files to open and leaves the choice in Files and FileName. An installed
 * hook answers in place of the Qt dialog; a cancelled choice returns false before Files is
 * touched.
 */
#include "platform/forms/open_dialog.h"

#include <QFileDialog>

#include <algorithm>

#include "platform/forms/qt_support.h"

namespace forms {

bool TOpenDialog::Execute() {
  const bool several = (Options & ofAllowMultiSelect) != 0;
  if (OpenDialogHook()) {
    const std::optional<std::string> chosen = OpenDialogHook()(*this);
    if (!chosen) return false;
    Files = {*chosen};
    if (several) {
      Files.clear();
      std::size_t at = 0;
      while (at < chosen->size()) {
        // Without a further line break find() gives npos, which min() cuts to the end of the text.
        // Empty lines are skipped: "a\n\nb" gives "a" and "b".
        const std::size_t end = std::min(chosen->find('\n', at), chosen->size());
        if (end > at) Files.push_back(chosen->substr(at, end - at));
        at = end + 1;
      }
      if (Files.empty()) return false;
    }
    FileName = Files.front();
    return true;
  }
  QFileDialog dialog(nullptr);
  dialog.setFileMode(several                       ? QFileDialog::ExistingFiles
                     : (Options & ofFileMustExist) ? QFileDialog::ExistingFile
                                                   : QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!RunFileDialog(dialog, FileName)) return false;
  Files.clear();
  for (const QString& file : dialog.selectedFiles()) Files.push_back(FromQt(file));
  return true;
}

}  // namespace forms
