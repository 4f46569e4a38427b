#include "platform/forms/save_dialog.h"

#include <QFileDialog>

#include "platform/forms/qt_support.h"

namespace forms {

bool TSaveDialog::Execute() {
  if (SaveDialogHook()) {
    const std::optional<std::string> chosen = SaveDialogHook()(*this);
    if (!chosen) return false;
    FileName = *chosen;
    return true;
  }
  QFileDialog dialog(nullptr, ToQt(Title));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  if (!FileName.empty()) dialog.selectFile(ToQt(FileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = FromQt(dialog.selectedFiles().front());
  return true;
}

}  // namespace forms
