#pragma once
// Decoded frames in the panes (decode_frames.h): with a decoder chosen ("Decode as", --decode=,
// --frame-end=), the received pane and the text log show one line per frame instead of the
// packets, each after its packet's time stamp, and the sent pane decodes each typed line and
// macro the same way. A bad frame shows in red; bytes of no frame say so in the pane's colours.
// Decoded lines are shown always, never replaced by a count of bytes (the 4000-byte rule of
// panes.h), up to the scrollback. The capture file keeps the raw bytes. The choice is kept in the
// options file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/decode_frames.h"

// What the Terminal keeps for decoding (Terminal::SetDecoding and the rooms that show frames).
// A choice the command line made holds for this run; only a choice in the menu is stored.
struct FrameDecoding {
  Decoding chosen = Decoding::None;
  std::uint8_t frameEnd = '\n';  // the byte Decoding::Delimiter cuts at
  // The received bytes' decoder, made at the first bytes after a Start or a new choice.
  std::unique_ptr<FrameDecoder> received;
  // A tick's frames, and their lines for the pane and the log, each written into memory the
  // tick before grew: a fast line brings thousands of frames a tick.
  DecodedFrames frames;
  std::string shown;
  std::string logged;
};

// Options-file keys.
inline constexpr const char* kDecodingKey = "Decode/As";
inline constexpr const char* kFrameEndKey = "Decode/FrameEnd";

// "0A" or "bc": the byte; nullopt for anything but two hex digits.
std::optional<std::uint8_t> FrameEndFromText(std::string_view text);
