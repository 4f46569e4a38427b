#pragma once
// The capture file: every received packet appended, raw, to <OutputDirectory>\<OutputFileName>.

#include "platform/rtl/ansi_string.h"

// Sets LogPath from the settings and LastError to 0; with capture on, makes the output folder
// when it is missing (LastError takes a failure) and deletes the old capture file. Nothing is
// reported here: the caller tells a disk error.
void PrepareCaptureFile();
// Appends `data` to the file at LogPath, creating it when missing. LastError takes the outcome;
// a failure is reported at once as "disk error " and the code.
void AppendToLog(const rtl::AnsiString& data);
