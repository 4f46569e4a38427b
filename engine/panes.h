#pragma once
// The transcript panes' policy: a pane holds at most about 1000 lines, and after the first 4000
// bytes received since Start it shows the received-byte count instead of each packet, when more
// than 10000 bytes came since its last count line (so at most one per packet or sent line).
// The view options (user_options.h) add time stamps, the hex form, the device's colours, and
// every packet instead of the count lines, kept up to a deep scrollback.

#include <string>
#include <string_view>

#include "engine/main_view.h"
#include "platform/rtl/ansi_string.h"

// Adds `text` to `pane` under the trimming and counting rules (driven by the received-byte
// counters of ConnectionState, for both panes), then repaints the pane. Turning to count lines
// sets CountMode and LastCountShown. `stamp` leads the text's first line when the text is shown.
// With every packet shown, the pane keeps the newest UserOptions.Scrollback lines. The received
// pane shows the device's colours while that option is on (and hex is off).
void AppendToPane(const rtl::AnsiString& text, Pane pane, std::string_view stamp = {});

// With every packet shown: adds a piece of a long packet that is still coming to the received
// pane, as AppendToPane would add the whole packet. The first piece starts a line after
// `stamp`; the next ones (`continuing`) continue the packet's last line. Pieces before the last
// hold a whole number of hex lines (kHexBytesPerLine), so the hex form lines up as the whole's.
void AppendPacketPiece(const rtl::AnsiString& piece, bool continuing, std::string_view stamp);

// Whether a pane would show a packet's text if it came now: every packet is shown, or fewer than
// 4000 bytes came since Start (counted modulo 2^32: the count's wrap brings the texts back).
bool PanesShowPacketText();

// The time stamp of the pending packet (its first byte's time and the silence before it), or an
// empty text while time stamps are off.
std::string PacketStamp();
// The time stamp of a line sent now, or an empty text while time stamps are off.
std::string SentStamp();

// What a pane's tip says once it has turned to count lines: the received pane's, the sent
// pane's (which counts the bytes received too, and says why).
extern const char* const kCountLinesHint;
extern const char* const kSentCountLinesHint;
