#pragma once
// TSaveDialog: the file-save dialog. It opens showing the file name last chosen in it and asks
// before a chosen file that exists is replaced, unless told the file is added to.

#include <string>

#include "platform/forms/types.h"

namespace forms {

class TSaveDialog : public TObject {
 public:
  std::string Title;
  std::string FileName;
  // Whether an existing file's choice is asked about first (not for a file that is added to).
  bool AskBeforeReplacing = true;
  // Shows the dialog modally; true when a file was chosen (then in FileName).
  bool Execute();
};

}  // namespace forms
