#include "engine/terminal.h"

#include "engine/file_transfer.h"

Terminal::Terminal(MainView& view, EngineScheduler& scheduler, OptionsFile& options)
    : view_(&view), scheduler_(&scheduler), options_(&options) {}

Terminal::~Terminal() = default;

void Terminal::Reset() {
  // Every record and every room's state in one go: a list of members to reset would drift.
  static_cast<TerminalRecords&>(*this) = TerminalRecords{};
  static_cast<TerminalRoomState&>(*this) = TerminalRoomState{};
  opening_.Cancel();
  transfer_.reset();  // what it was writing stays as .part
  plot_.Reset();
}
