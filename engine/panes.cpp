#include "engine/panes.h"

#include <cstdint>

#include "engine/connection_state.h"
#include "platform/forms/memo.h"
#include "platform/rtl/int_text.h"

void AppendToPane(const rtl::AnsiString& text, forms::TMemo* pane) {
  TConnectionState& c = ConnectionState;
  forms::TMemoLines& lines = pane->Lines();
  if (lines.Count() > 1000) {
    for (int i = 0; i < 250; ++i) lines.Delete(0);
  }
  if (c.TotalReceived < 4000) {
    lines.Add(text);
  } else if (static_cast<std::int32_t>(c.TotalReceived - c.LastCountShown) > 10000) {
    c.LastCountShown = c.TotalReceived;
    c.CountMode = true;
    lines.Add(rtl::UIntToStr(c.TotalReceived));
  }
  pane->Repaint();
}
