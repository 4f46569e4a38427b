#pragma once
// TOpenDialog: the file-open dialog. It opens showing the file name last chosen in it.

#include <string>

#include "platform/forms/types.h"

namespace forms {

enum TOpenOption : unsigned {
  ofHideReadOnly = 1,
  ofFileMustExist = 2,
  ofEnableSizing = 4,
  ofDontAddToRecent = 8,
};

class TOpenDialog : public TObject {
 public:
  unsigned Options = 0;
  std::string FileName;
  // Shows the dialog modally; true when a file was chosen (then in FileName).
  bool Execute();
};

}  // namespace forms
