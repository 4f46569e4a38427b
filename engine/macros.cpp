#include "engine/macros.h"

#include <cstdint>
#include <string>

#include "engine/connection_state.h"
#include "engine/send_options.h"
#include "engine/send_text.h"
#include "engine/status.h"
#include "engine/transmit.h"
#include "platform/win32/win32.h"

namespace {

std::optional<std::size_t> repeating;
std::uint32_t lastSent = 0;  // TickCount of the repeating macro's last send

bool Connected() {
  const TConnectionState& c = ConnectionState;
  return c.Running && !c.WaitingForPort && c.PortStream.IsOpen();
}

// Sends macro `index` once; false when it could not be read or sent (told on the action line).
bool SendMacro(std::size_t index) {
  const TMacro& macro = SendOptions.Macros[index];
  const SendBytes bytes = DecodeEscapes(macro.Text);
  if (!bytes.ok()) {
    ConnectionState.SendTextError = "escape error at " + std::to_string(bytes.errorAt) +
                                    " in macro " + macro.Name + ": " + bytes.problem;
    ReportStatus(skSendTextError);
    return false;
  }
  lastSent = GetTickCount();
  return SendMacroBytes(bytes.bytes, macro.Text);
}

}  // namespace

void PressMacro(std::size_t index) {
  if (index >= SendOptions.Macros.size() || !Connected()) return;
  if (repeating == index) {
    StopMacros();
    return;
  }
  StopMacros();
  if (ConnectionState.Sending) {  // a file is going out; the press is not kept
    ReportStatus(skSendBusy);
    return;
  }
  const bool sent = SendMacro(index);
  if (sent && SendOptions.Macros[index].RepeatMs > 0) repeating = index;
}

void MacroTick() {
  if (!repeating) return;
  if (!Connected() || *repeating >= SendOptions.Macros.size()) {
    StopMacros();
    return;
  }
  const std::uint32_t interval = SendOptions.Macros[*repeating].RepeatMs;
  if (GetTickCount() - lastSent < interval) return;
  if (ConnectionState.Sending) return;  // a send runs: this turn waits for the next tick
  if (!SendMacro(*repeating)) StopMacros();
}

void StopMacros() { repeating.reset(); }

std::optional<std::size_t> RepeatingMacro() { return repeating; }
