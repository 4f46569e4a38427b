#pragma once
// The main window's keys beyond its designed controls: Ctrl+Q closes it; Up and Down in the edit
// line walk the sent lines.

class TForm1;

void AddWindowKeys(TForm1* form);
