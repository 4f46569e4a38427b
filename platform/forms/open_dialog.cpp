#include "platform/forms/open_dialog.h"

#include <QFileDialog>

#include "platform/forms/qt_support.h"

namespace forms {

bool TOpenDialog::Execute() {
  if (OpenDialogHook()) {
    const std::optional<std::string> chosen = OpenDialogHook()(*this);
    if (!chosen) return false;
    FileName = *chosen;
    return true;
  }
  QFileDialog dialog(nullptr);
  dialog.setFileMode((Options & ofFileMustExist) ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  return RunFileDialog(dialog, FileName);
}

}  // namespace forms
