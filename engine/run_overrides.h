#pragma once
// What the command line sets: for one run only, never stored, the options turned on, the
// scrollback, the text log and how typed lines end; kept, the transfer's protocol and folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/decode_frames.h"
#include "engine/plot_run.h"
#include "engine/send_text.h"
#include "engine/user_options.h"

struct RunOverrides {
  std::vector<bool TUserOptions::*> OptionsOn;
  std::uint32_t Scrollback = 0;          // 0: none given
  std::string TextLog;                   // empty: none given
  std::optional<LineEnd> LineEnding;     // nullopt: none given
  std::string Script;                    // run once the port is started; empty: none
  bool ExitAfterScript = false;          // close when it ends, with its exit status
  std::optional<Decoding> Decode;        // --decode=; nullopt: none given
  std::optional<std::uint8_t> FrameEnd;  // --frame-end=; nullopt: none given
  PlotRun Plot;
  std::optional<FileSending> Transfer;  // --transfer=, kept; nullopt: none given
  std::string ReceiveFolder;            // --receive-folder=, kept; empty: none given
};
