#pragma once
// The live text log: every packet and every sent line, as the panes show them with every packet
// shown, appended to a text file (UserOptions.TextLog) as it happens. Each line begins with the
// time stamp and the silence before, then RX or TX: "12:04:31.207 +20 ms RX OK". A packet's
// silence is the one its pane stamp tells; a sent line's is the time since the device's last
// byte (or Start). A packet of several lines gives a log line for each, all with its stamp; the
// empty line behind a final line break is left out. The capture file stays the raw bytes.
//
// The file is kept open between lines and opened again after a failure; a failure is told as
// "disk error N" once, and again only after a line was written in between.

#include <string>

#include "platform/rtl/block_file.h"
#include "platform/rtl/device_colours.h"

// The text log's open file and what of the pending packet's shown text no line of it holds yet
// (Terminal::LogReceivedBytes, LogSentLine and CloseTextLog, terminal.h).
struct TextLogFile {
  rtl::BlockFile file;
  std::string openPath;
  bool failureTold = false;
  // The log sees the device's colour sequences apart from the pane, so it keeps its own reading.
  rtl::DeviceColours colours;
  std::string open;        // the pending packet's open last line
  bool continues = false;  // a piece of it was logged: what follows continues it
  bool endsInCr = false;   // the text so far ends in a CR, which a following LF completes
};
