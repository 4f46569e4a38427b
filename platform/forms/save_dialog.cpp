/*
 * Asks where to save, through the test hook when one is set and otherwise through a modal Qt
 * dialog.
 */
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
  // Qt's option turns the question off, hence the negation.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !AskBeforeReplacing);
  return RunFileDialog(dialog, FileName);
}

}  // namespace forms
