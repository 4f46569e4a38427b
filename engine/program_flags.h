#pragma once
// The program's own flags (--help, --version, ...), read by the program entry before any window
// exists. Each flag is one row of one table, and --help prints the table: a new flag is a new
// row. Flags are exact, case-sensitive words. Every argument is still handed to ApplyCommandLine
// as it stands (no flag begins with "COM", holds a "/" or reads as a number, so none is taken for
// an override). An unknown argument that begins with "--" ends the run with status 2 and says so;
// "-5" and other arguments are left to the overrides.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/decode_frames.h"
#include "engine/plot_feed.h"
#include "engine/send_text.h"
#include "engine/user_options.h"

// What the flags of one run asked for, and where they print.
struct ProgramRun {
  std::ostream& out;         // --help, --version and --list-ports print here
  std::ostream& err;         // what a flag has to tell beside its output
  std::string_view version;  // the program's version, for --version
  bool exit = false;         // the run's work is done: exit with exitStatus, show no window
  int exitStatus = 0;
  bool userFolder = false;  // work in the per-user folder (the desktop entry asks for it)
  // Options turned on or given for this run only (never stored).
  std::vector<bool TUserOptions::*> optionsOn;
  std::uint32_t scrollback = 0;          // lines kept with every packet shown; 0: none given
  std::string textLog;                   // the file the view is logged to; empty: none given
  std::optional<LineEnd> lineEnd;        // how typed lines end, for this run only (--line-end)
  std::string script;                    // run once the port is started (--script); empty: none
  bool exitAfterScript = false;          // close when it ends, with its exit status
  std::optional<Decoding> decode;        // the decoder, for this run only (--decode)
  std::optional<std::uint8_t> frameEnd;  // the byte frames end in, for this run (--frame-end)
  PlotRun plot;                          // --plot, --plot-points, --plot-log
  std::optional<FileSending> transfer;   // how "*file" sends go (--transfer), kept
  std::string receiveFolder;             // where received files land (--receive-folder), kept
};

// One flag: its name as typed, an optional short form (empty when none), the text --help shows
// beside it (lines after the first continue under it), and what it does to the run: `apply`, or
// for an option's flag the option it turns on. A flag that takes a value is named with it
// gets the value.
struct ProgramFlag {
  std::string_view name;
  std::string_view shortName;
  std::string_view help;
  void (*apply)(ProgramRun& run) = nullptr;
  bool TUserOptions::*option = nullptr;
  void (*takeValue)(ProgramRun& run, std::string_view value) = nullptr;
};

// Every flag, in the order --help lists them: the program's own, then one for each option of
// the options table that has a flag.
std::span<const ProgramFlag> ProgramFlags();

// Applies the flags among `arguments` (those after the program's name) in their order; the first
// flag that ends the run stops the reading. A flag that prints but cannot write all of its text
// ends the run with status 1 and says so on `err`; an unknown "--" argument ends it with status 2
// and "unknown option ARG; see --help" on `err`, and so does a value a flag cannot take, saying
// why. Other arguments that are no flag are skipped.
ProgramRun ReadProgramFlags(const std::vector<std::string>& arguments, std::string_view version,
                            std::ostream& out, std::ostream& err);

// The text of --help: usage, the flags, the overrides, the files.
void PrintHelp(std::ostream& out);
