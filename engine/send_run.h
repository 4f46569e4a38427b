#pragma once
// A send under way: its bytes (a typed line whole, or a file read piece by piece as it goes) and
// what the action line has told of it. The engine's ticks step it (Terminal::SendStep); each
// step is one write, bounded by the port's write time-out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/status.h"
#include "platform/rtl/ansi_string.h"
#include "platform/rtl/block_file.h"

struct SendRun {
  rtl::AnsiString piece;       // the bytes going out now ...
  std::size_t at = 0;          // ... of which this many are written
  std::uint64_t total = 0;     // bytes of the whole send
  std::uint64_t unread = 0;    // bytes of the file not read yet
  rtl::RaisingBlockFile file;  // open while bytes of the file are unread
  std::string echo;            // what the sent pane shows once it is out
  // The edit line's text when the send is the typed line's (none for a macro): given back to
  // the edit line when the send fails or is cancelled.
  std::optional<std::string> typed;
  bool fromFile = false;  // a file's bytes, not a line's

  // What the action line has told: nothing for a short send; how far it is for a longer one;
  // that the device is holding it up once it has taken nothing for a while.
  std::uint32_t start = 0;      // TickCount at its start
  std::uint32_t lastTaken = 0;  // when the device last took a byte
  std::uint32_t lastShown = 0;
  std::uint32_t lastKind = skSending;
  bool shown = false;
  std::uint32_t lastOutput = 0;  // the device's output queue at the step before

  void TakeBytes(rtl::AnsiString bytes);
  // Opens the file for reading only, shared for reading and writing, and reads its first
  // piece; every failure raises EInOutError before anything is written.
  void OpenFile(const std::string& path);
  // Raises EInOutError; a file that ended early gives 100. The file is closed after its last
  // piece.
  void ReadNextPiece();
};
