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

#include "platform/rtl/ansi_string.h"

// Logs bytes of the pending packet (ConnectionState's stamp): the whole packet, or a piece of a
// long one that is let go of as it grows, then the rest with `packetEnds`. A line a piece leaves
// open is held until the next piece ends it or the packet ends, so the log's lines are the
// packet's lines whatever the pieces.
void LogReceivedBytes(const rtl::AnsiString& bytes, bool packetEnds);
// Logs a line just sent, as typed.
void LogSentLine(const rtl::AnsiString& line);
// Closes the file; the next line opens UserOptions.TextLog again.
void CloseTextLog();
