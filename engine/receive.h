#pragma once
// The receive loop, the transcript panes' policy and the capture file.

#include "platform/rtl/ansi_string.h"

namespace forms {
class TMemo;
}

// One tick of the poll timer: reads one byte per read while bytes keep coming, cuts packets by
// silence and by age, and lets waiting window messages through after every read.
void PollTick();
// Shows the pending packet in the received pane and, with capture on, appends it to the file.
void FlushPacket();
// Adds `text` to `pane` under the trimming and counting rules (driven by the received-byte
// counters, for both panes), then repaints the pane.
void AppendToPane(const rtl::AnsiString& text, forms::TMemo* pane);
// Appends `data` to the capture file at LogPath; LastError takes the outcome, reported when not 0.
void AppendToLog(const rtl::AnsiString& data);
