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

// Terminal::AppendToPane and AppendPacketPiece (terminal.h) follow these rules.

// What a pane's tip says once it has turned to count lines: the received pane's, the sent
// pane's (which counts the bytes received too, and says why).
extern const char* const kCountLinesHint;
extern const char* const kSentCountLinesHint;
