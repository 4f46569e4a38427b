#include <cstdint>
#include <string>

#include "engine/send_text.h"
#include "engine/terminal.h"
#include "platform/win32/win32.h"

bool Terminal::MacroConnected() const {
  const TConnectionState& c = ConnectionState;
  return c.Running && !c.WaitingForPort && c.PortStream.IsOpen();
}

// Sends macro `index` once; false when it could not be read or sent (told on the action line).
bool Terminal::SendMacro(std::size_t index) {
  const TMacro& macro = SendOptions.Macros[index];
  const SendBytes bytes = DecodeEscapes(macro.Text);
  if (!bytes.ok()) {
    ConnectionState.SendTextError = "escape error at " + std::to_string(bytes.errorAt) +
                                    " in macro " + macro.Name + ": " + bytes.problem;
    ReportStatus(skSendTextError);
    return false;
  }
  lastMacroSent_ = GetTickCount();
  return SendMacroBytes(bytes.bytes, macro.Text);
}

void Terminal::PressMacro(std::size_t index) {
  if (index >= SendOptions.Macros.size() || !MacroConnected()) return;
  if (repeatingMacro_ == index) {
    StopMacros();
    return;
  }
  StopMacros();
  if (ConnectionState.Sending) {  // a file is going out; the press is not kept
    ReportStatus(skSendBusy);
    return;
  }
  const bool sent = SendMacro(index);
  if (sent && SendOptions.Macros[index].RepeatMs > 0) repeatingMacro_ = index;
}

void Terminal::MacroTick() {
  if (!repeatingMacro_) return;
  if (!MacroConnected() || *repeatingMacro_ >= SendOptions.Macros.size()) {
    StopMacros();
    return;
  }
  const std::uint32_t interval = SendOptions.Macros[*repeatingMacro_].RepeatMs;
  if (GetTickCount() - lastMacroSent_ < interval) return;
  if (ConnectionState.Sending) return;  // a send runs: this turn waits for the next tick
  if (!SendMacro(*repeatingMacro_)) StopMacros();
}

void Terminal::StopMacros() { repeatingMacro_.reset(); }
