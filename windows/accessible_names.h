#pragma once
// What a screen reader calls each control of the two windows and says of it.

class TForm1;
class TForm2;

void NameMainControls(TForm1& form);
void NameSettingsControls(TForm2& form);
