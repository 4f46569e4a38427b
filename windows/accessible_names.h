#pragma once
// What a screen reader calls each control of the two windows and says of it.

struct TMainControls;
struct TSettingsControls;

void NameMainControls(TMainControls& form);
void NameSettingsControls(TSettingsControls& form);
