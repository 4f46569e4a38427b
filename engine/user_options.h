#pragma once
// The user's own options, beyond the settings record: kept per user in the options file
// (platform/forms/user_options.h), never in the settings file. A command-line flag may override
// one for a single run without storing it.

struct TUserOptions {
  bool Reconnect = true;  // after the device went away, wait for the port and open it again
};

extern TUserOptions UserOptions;

// Reads UserOptions from the options file; a missing file or key keeps the default.
void LoadUserOptions();
// Writes UserOptions to the options file. False when the file could not be written.
bool SaveUserOptions();
