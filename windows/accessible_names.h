#pragma once
// What a screen reader calls each control of the two windows and says of it.

struct TMainControls;
class TForm2;

void NameMainControls(TMainControls& form);
void NameSettingsControls(TForm2& form);
