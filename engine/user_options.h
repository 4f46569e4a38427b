#pragma once
// The user's own options, beyond the settings record: kept per user in the options file
// (options_file.h), never in the settings file. A command-line flag may turn an option on for a
// single run without storing it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TUserOptions {
  bool Reconnect = true;       // after the device went away, wait for the port and open it again
  bool TimeStamps = false;     // a packet's first line starts with the time of its first byte
  bool HexView = false;        // packets show as byte values with a printable column
  bool AllPackets = false;     // every packet is shown, never a count line instead
  bool DeviceColours = false;  // the device's colour sequences colour the received pane
  std::uint32_t Scrollback = 100000;  // with every packet shown, the lines a pane keeps
  int FontSize = 0;                   // the panes' text height in pixels; 0: as designed
  std::string TextLog;                // the file the view is logged to as text; empty: none
  bool Escapes = false;   // \r \n \t \e \0 \\ \xHH in a typed line stand for their bytes
  bool HexInput = false;  // a typed line is hex byte pairs, sent alone; wins over Escapes
};

// The scrollback a user can choose, in lines, and the font sizes the keys step through.
inline constexpr std::uint32_t kLeastScrollback = 1;
inline constexpr std::uint32_t kMostScrollback = 10'000'000;
inline constexpr int kSmallestFont = 6;
inline constexpr int kLargestFont = 72;

extern TUserOptions UserOptions;

// Where an option's menu item is.
enum class OptionMenu {
  Panes,           // each pane's context menu
  WindowAndPanes,  // the window's context menu and each pane's
  EditLine,        // the edit line's context menu
};

// An on/off option: one row of the one table that the options file, the command line, --help
// and the menus all read.
struct OptionSwitch {
  bool TUserOptions::*field;
  const char* key;          // its key in the options file
  const char* menuCaption;  // the menu item that turns it on and off
  OptionMenu menu;
  const char* flag;      // the flag that turns it on for one run; empty when there is none
  const char* flagHelp;  // what --help tells of the flag (lines after the first continue it)
};

// Every on/off option, in the order the menus show them.
std::span<const OptionSwitch> OptionSwitches();

// Puts UserOptions back to the defaults, with no flag overriding any and nothing told yet.
void ResetUserOptions();
// Reads UserOptions, the sent lines' history and the network ports used from the options file; a
// missing file or key keeps the default.
void LoadUserOptions();
// Writes UserOptions to the options file. False when the file could not be written. An option
// that a flag turned on for this run is written as the file had it.
bool SaveUserOptions();

// The options the command line turns on for this run: set by the program entry from its flags,
// applied by ApplyOptionFlags after LoadUserOptions.
extern std::vector<bool TUserOptions::*> OptionsOnForRun;
// The scrollback (0: none given) and the text log (empty: none) the command line gives for this
// run, applied by ApplyOptionFlags too.
extern std::uint32_t ScrollbackForRun;
extern std::string TextLogForRun;
void ApplyOptionFlags();
// Sets an option as the user chose it in a menu, and stores it; told when it cannot be stored.
void SetOption(bool TUserOptions::*option, bool value);
// Sets the panes' font size (clamped to kSmallestFont..kLargestFont, or 0 for the designed
// font) or the text log's file (empty: none) as the user chose it, and stores it; told when it
// cannot be stored.
void SetFontSize(int pixels);
void SetTextLog(const std::string& file);

// Tells the user, once per run, that the options file could not be written when `written` is
// false: the options then last only until the program ends.
void TellIfOptionsNotSaved(bool written);
