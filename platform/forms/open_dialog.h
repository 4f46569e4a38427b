#pragma once
// TOpenDialog: the file-open dialog. It opens showing the file name last chosen in it.

#include <string>
#include <vector>

#include "platform/forms/types.h"

namespace forms {

enum TOpenOption : unsigned {
  ofHideReadOnly = 1,
  ofFileMustExist = 2,
  ofEnableSizing = 4,
  ofDontAddToRecent = 8,
  ofAllowMultiSelect = 16,  // several existing files may be chosen
};

class TOpenDialog : public TObject {
 public:
  unsigned Options = 0;
  std::string FileName;
  std::vector<std::string> Files;  // every file chosen; FileName is the first
  // Shows the dialog modally; true when a file was chosen (then in FileName and Files).
  bool Execute();
};

}  // namespace forms
