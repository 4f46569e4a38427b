/*
 * Adds one radio row per decoder to the received pane's menu. The rows keep no state: mark and
 * caption are read from the engine through callbacks, so a decoder chosen elsewhere shows up too.
 */
#include "windows/decode_menu.h"

#include <string>

#include "engine/checksums.h"
#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/forms.h"
#include "platform/forms/memo.h"
#include "platform/forms/menu.h"
#include "windows/main_controls.h"

using namespace forms;

void AddDecodeMenu(TMainControls& window, Terminal& t) {
  TMenuItem separator;
  separator.Caption = "-";
  AddMenuItem(*window.Memo1, separator);
  for (const Decoding decoding : Decodings()) {
    TMenuItem item;
    item.Caption = "Decode as " + std::string(DecodingCaption(decoding));
    if (decoding == Decoding::Delimiter) {
      // The byte chosen last (--frame-end= or the options file), 0A when none was.
      item.CaptionNow = [&t] {
        return "Decode as frames ending in byte " + HexByte(t.FrameEndNow());
      };
    }
    item.RadioGroup = "decode as";
    item.Checked = [&t, decoding] { return t.DecodingNow() == decoding; };
    // The loop variable is captured by value because it ends with each pass; the engine is
    // captured by reference and must outlive the menu.
    item.OnClick = [&t, decoding] {
      Application->Dispatch([&t, decoding] { t.SetDecoding(decoding, t.FrameEndNow()); });
    };
    AddMenuItem(*window.Memo1, item);
  }
}
