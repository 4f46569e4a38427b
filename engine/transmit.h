#pragma once
// Sending the typed line, or a whole file named after a leading "*".

#include <string>

// Writes the edit line, whole, followed by its line ending (the send options: the settings'
// terminal character by default), or the bytes of the file it names, to the port; with escapes
// or hex input on, the line is read so first, and a line that cannot be read sends nothing,
// keeps the edit line and tells where on the action line ("escape error at 3: ..."). Reports
// "Line sent" and echoes the typed text in the sent pane, or reports "send error " and the code.
// A file goes out in pieces read as it goes; between two writes (each bounded by the port's
// write time-out) the port is read and the window handles its messages, and a send of more than
// half a second shows its progress, or that the device is holding it up. The line goes into the
// history and leaves the edit line as the send starts; a send that fails or is cancelled gives it
// back unless another line was typed meanwhile. While a send runs, another is refused ("a file is
// being sent", shown for at least 2 s of TickCount before the progress again), and the edit line
// keeps its text. A file that cannot be read raises EInOutError; when that happens before
// anything was written, nothing changes. Cancelling the file chooser changes nothing.
void SendLine();
// Sends `bytes` as one send (a macro): "Line sent" and `echo` in the sent pane, as a typed line
// is echoed, or "send error " and the code. The edit line and the sent lines stay as they are.
// False, with nothing sent, while another send runs; false too after a failure or a cancel.
bool SendMacroBytes(const std::string& bytes, const std::string& echo);
// Cancels the send under way (Esc, the menu, or Stop first): the rest is dropped with what the
// device still holds, the connection goes on, and the action line tells
// "send error 995, N of M bytes sent" (operation aborted). Nothing happens when no send runs.
void CancelSend();
