#pragma once
// The per-user working folder: started from the desktop menu, vovaredu keeps its settings file
// and captures there rather than in the home folder itself.

#include <string>

#include "platform/rtl/errors.h"

// $XDG_DATA_HOME/vovaredu when XDG_DATA_HOME is an absolute path, otherwise
// $HOME/.local/share/vovaredu; empty when HOME is no absolute path either. A null value stands
// for an unset variable.
std::string UserFolderPath(const char* xdgDataHome, const char* home);

// Creates the folder `path` and each missing folder above it, then makes it the working folder.
// Returns 0, or the Win32 code of the first step that failed (183 when a file stands in the way,
// 5 when refused); the working folder is then unchanged, and folders made before the failing
// step stay.
rtl::IoResult EnterFolder(const std::string& path);
