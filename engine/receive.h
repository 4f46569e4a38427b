#pragma once
// The receive loop: bytes read one at a time and cut into packets by silence on the line.

// One tick of the poll timer: reads one byte per read while bytes keep coming, cuts packets by
// silence and by age, and lets waiting window messages through after every read (with the timer
// off, so no tick starts inside a tick). Counts TotalReceived; a failed read is reported as
// "recv error " and the code, except "not open"; when the device went away, the connection
// waits for it to come back (WaitForPort).
// A tick that ends with the port empty and no packet pending leaves the timer off and waits on
// the port instead (PortWatch1): nothing else can happen until a byte arrives. While a packet is
// pending, or after a failed read, the timer ticks on.
void PollTick();
// Lets the window handle every message waiting now, with the poll timer off and the port not
// waited on, so that no tick starts inside; afterwards the timer is on again while Running (off
// after a Stop in between, and while waiting for the port).
void PumpMessages();
// For work that must keep receiving while it runs (a send): reads what the device holds, as a
// tick does (packets cut, messages let through after every read), but ends after a bounded
// number of reads even while bytes keep coming. Returns at once when no byte waits and no packet
// is pending.
void ReceiveWaiting();
// The idle port has a byte to read, or hung up: a tick at once, and the timer on again.
void PortReadable();
// With capture on, appends the pending packet (what a long one still holds) to the capture file,
// then shows it in the received pane (the file first: painting the pane must not hold up the
// capture); no packet is pending afterwards.
void FlushPacket();
