#pragma once
// Sending the typed line, or a whole file named after a leading "*".

// Writes the edit line (cut to 255 bytes) plus the terminal character, or the bytes of the file
// it names, to the port in one write; reports "Line sent" and echoes the typed text in the sent
// pane, or reports "send error " and the code. A file that cannot be read raises EInOutError
// and changes nothing; cancelling the file chooser changes nothing.
void SendLine();
