#pragma once
// The user's own options, beyond the settings record: kept per user in the options file
// (options_file.h), never in the settings file. A command-line flag may turn an option on for a
// single run without storing it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/transfer_choice.h"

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
  FileSending SendFilesAs = FileSending::AsTheyAre;  // how a "*file" send goes out
  std::string ReceiveFolder;  // where received files land; empty: the working folder
};

// The scrollback a user can choose, in lines, and the font sizes the keys step through.
inline constexpr std::uint32_t kLeastScrollback = 1;
inline constexpr std::uint32_t kMostScrollback = 10'000'000;
inline constexpr int kSmallestFont = 6;
inline constexpr int kLargestFont = 72;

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
