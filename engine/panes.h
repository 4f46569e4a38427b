#pragma once
// The transcript panes' policy: a pane holds at most about 1000 lines, and after the first 4000
// bytes received since Start it shows a byte count every 10000 bytes instead of each packet.

#include "platform/rtl/ansi_string.h"

namespace forms {
class TMemo;
}

// Adds `text` to `pane` under the trimming and counting rules (driven by the received-byte
// counters of ConnectionState, for both panes), then repaints the pane. Turning to count lines
// sets CountMode and LastCountShown.
void AppendToPane(const rtl::AnsiString& text, forms::TMemo* pane);
