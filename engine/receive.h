#pragma once
// The receive loop: bytes read one at a time and cut into packets by silence on the line.

// One tick of the poll timer: reads one byte per read while bytes keep coming, cuts packets by
// silence and by age, and lets waiting window messages through after every read (with the timer
// off, so no tick starts inside a tick). Counts TotalReceived; a failed read is reported as
// "recv error " and the code, except "not open".
void PollTick();
// Shows the pending packet in the received pane and, with capture on, appends it to the capture
// file; the pending packet is empty afterwards.
void FlushPacket();
