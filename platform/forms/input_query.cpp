/*
 * Asks for one line of text, through InputQueryHook when one is set and otherwise through a modal
 * Qt dialog; `value` is written only after an accepted answer.
 */
#include "platform/forms/input_query.h"

#include <QInputDialog>

#include "platform/forms/application.h"
#include "platform/forms/qt_support.h"

namespace forms {

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  if (InputQueryHook()) {
    const std::optional<std::string> answer = InputQueryHook()({caption, prompt, value});
    // An empty string is still an answer.
    if (!answer) return false;
    value = *answer;
    return true;
  }
  QInputDialog dialog(nullptr);
  dialog.setWindowTitle(ToQt(caption));
  dialog.setLabelText(ToQt(prompt));
  dialog.setTextValue(ToQt(value));
  if (dialog.exec() != QDialog::Accepted) return false;
  value = FromQt(dialog.textValue());
  return true;
}

}  // namespace forms
