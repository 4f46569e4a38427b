#pragma once
// How a piece of text goes onto a pane: the one description of an append that the engine hands
// its view and the pane control takes. Pure: no pane is touched.

#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/rtl/device_colours.h"

namespace rtl {

struct AppendStyle {
  static constexpr int kAllLines = std::numeric_limits<int>::max();
  // The device's colour and escape sequences are taken out of the bytes and shown as colours
  // (device_colours.h); a sequence split between two appends is held for the next.
  bool deviceText = false;
  // Shown before the bytes in the pane's own colours (a time stamp).
  std::string_view lead;
  // The first line the bytes make continues the pane's last line (a long packet shown in pieces
  // as it comes), and a break split between two appends, CR then LF, is one break; otherwise
  // the bytes start a new line.
  bool continueLast = false;
  // Of the lines the bytes make, only the newest this many are added (none below 1).
  int newest = kAllLines;
  // kPaneColour, or the colour in which every line the append touches (the line it continues
  // and the lines it adds) is drawn whole, lead and device colours alike, on the pane's own
  // ground; so are the `highlightBefore` lines before those (the earlier pieces of a line cut
  // across appends).
  std::int32_t highlight = kPaneColour;
  int highlightBefore = 0;
};

}  // namespace rtl
