#pragma once
// The settings record and the settings file that stores its byte image.
//
// The record's memory is the file's 1036-byte image: every field sits at its file offset, the
// gaps included, and every byte beyond a text's length keeps whatever an earlier, longer value
// or the last loaded file left there. At process start every byte is zero.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/rtl/short_string.h"

// A boolean stored as one byte, as the file holds it: any non-zero byte reads as true.
struct ByteBool {
  std::uint8_t raw;
  operator bool() const { return raw != 0; }
  ByteBool& operator=(bool value) {
    raw = value ? 1 : 0;
    return *this;
  }
};

struct TSettings {
  rtl::ShortString<255> PortName;         // device to open, e.g. "COM1"
  rtl::ShortString<255> SettingsLine;     // mode string, e.g. "baud=115200 parity=N data=8 stop=1"
  rtl::ShortString<1> TerminalChar;       // byte appended to typed lines; length 0: none
  std::uint8_t Gap1[2];                   // no meaning
  std::uint32_t ReadTimeoutMs;            // packet age limit of the receive loop
  ByteBool WriteAllReceived;              // capture every received packet to the file
  rtl::ShortString<255> OutputDirectory;  // capture folder; empty: the working directory
  rtl::ShortString<255> OutputFileName;   // capture file name
  std::uint8_t Gap2[3];                   // no meaning
};

static_assert(std::endian::native == std::endian::little, "the file image is little-endian");
static_assert(sizeof(TSettings) == 1036);
static_assert(offsetof(TSettings, PortName) == 0);
static_assert(offsetof(TSettings, SettingsLine) == 256);
static_assert(offsetof(TSettings, TerminalChar) == 512);
static_assert(offsetof(TSettings, Gap1) == 514);
static_assert(offsetof(TSettings, ReadTimeoutMs) == 516);
static_assert(offsetof(TSettings, WriteAllReceived) == 520);
static_assert(offsetof(TSettings, OutputDirectory) == 521);
static_assert(offsetof(TSettings, OutputFileName) == 777);
static_assert(offsetof(TSettings, Gap2) == 1033);

// Relative: resolved against the working directory at every operation.
inline constexpr char SettingsFileName[] = "VOVAREDU_V2_SETTINGS.DAT";

// Writes the defaults: only length bytes and the defaults' own text bytes change.
void SetDefaultSettings(TSettings& settings);

// Replaces the record with the file's image when a settings file exists (a folder of that name
// does not count). All or nothing: a file shorter than the image raises "Read beyond end of file"
// and leaves the record as it was. A terminal-character length above 1 is taken as 1.
// Raises EInOutError on failure.
void LoadSettings(TSettings& settings);

// Writes the record's image beside the settings file, under a fresh name no file of the user's
// can have, and puts it in place only once it is complete, so a failed save leaves the old file
// intact. The file is kept as the user made it: a symbolic link stays and the file it points to
// is replaced; the old file's permission bits carry over. A folder that takes no new file, with
// a writable settings file in it, gets the image written into the file itself. A folder of that
// name or a read-only settings file refuses the save with 5. Raises EInOutError on failure.
void SaveSettings(const TSettings& settings);

// Deletes the settings file if one exists; reports nothing.
void DeleteSettingsFile();
