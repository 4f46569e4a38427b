#pragma once
// The capture file: every received packet appended, raw, to <OutputDirectory>\<OutputFileName>.

#include "platform/rtl/ansi_string.h"

// Sets LogPath to the whole path from the settings, never cut, and LastError to 0; with capture
// on, makes the output folder when it is missing and then deletes the old capture file. LastError
// takes a failed folder creation, or a path the platform cannot take (3, 123, 206), and then
// nothing is deleted; a missing or undeletable old file is no error. Nothing is reported here:
// the caller tells a disk error.
void PrepareCaptureFile();
// Appends `data` to the file at LogPath, creating it when missing. LastError takes the outcome:
// 0, or the code of the step that failed (an existing file that cannot be opened gives the
// open's own code). A failure is reported at once as "disk error " and the code.
void AppendToLog(const rtl::AnsiString& data);
