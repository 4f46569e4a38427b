#pragma once
// The user's own options, beyond the settings record: kept per user in the options file
// (platform/forms/user_options.h), never in the settings file. A command-line flag may override
// one for a single run without storing it.

#include <cstddef>
#include <string>
#include <vector>

struct TUserOptions {
  bool Reconnect = true;    // after the device went away, wait for the port and open it again
  bool TimeStamps = false;  // a packet's first line starts with the time of its first byte
  bool HexView = false;     // packets show as byte values with a printable column
  bool AllPackets = false;  // every packet is shown, never a count line instead
  std::vector<std::string> History;  // lines sent from the edit line, oldest first
};

// How many sent lines the history keeps.
inline constexpr std::size_t kHistoryLength = 100;

extern TUserOptions UserOptions;

// Puts UserOptions back to the defaults, with no flag overriding any.
void ResetUserOptions();
// Reads UserOptions from the options file; a missing file or key keeps the default.
void LoadUserOptions();
// Writes UserOptions to the options file. False when the file could not be written. A view
// option that a flag turned on for this run is written as the file had it.
bool SaveUserOptions();

// The view options the command line turned on, for one run: set by the program entry from its
// flags, applied by ApplyViewFlags after LoadUserOptions.
struct TViewFlags {
  bool TimeStamps = false;
  bool HexView = false;
  bool AllPackets = false;
};
extern TViewFlags ViewFlagsForRun;
// Turns on, for this run only, the view options of ViewFlagsForRun.
void ApplyViewFlags();
// Sets a view option as the user chose it in a menu, and stores it.
bool SetViewOption(bool TUserOptions::*option, bool value);

// Tells the user, once per run, that the options file could not be written when `written` is
// false: the options then last only until the program ends.
void TellIfOptionsNotSaved(bool written);

// Adds a sent line to the history (not an empty one, nor the newest again), keeps the newest
// kHistoryLength, and stores the history.
bool RememberSentLine(const std::string& line);
