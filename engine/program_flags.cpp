/*
 * Turns the command line into a ProgramRun and prints the help from the same rows it matches
 * arguments against. ReadProgramFlags looks each argument up in the list from ProgramFlags, and
 * the matching row either names an option to turn on or has a handler that writes its answer into
 * the run. The handlers share nothing but that run: setting exit in it stops the reading, and
 * exitStatus goes with it. Files named by a flag are only recorded here, not opened.
 */
#include "engine/program_flags.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string>

#include "engine/decoding.h"
#include "engine/port_listing.h"

namespace {

void Help(ProgramRun& run) {
  PrintHelp(run.out);
  run.exit = true;
}

void Version(ProgramRun& run) {
  run.out << "vovaredu " << run.version << "\n";
  run.exit = true;
}

void UserFolder(ProgramRun& run) { run.userFolder = true; }

// Does not throw, so a caller that still has work after it must return itself. The loop in
// ReadProgramFlags then sees exit and reads no further, which makes the first refusal the only one
// told.
void Refuse(ProgramRun& run, const std::string& why) {
  run.err << "vovaredu: " << why << "\n";
  run.exit = true;
  run.exitStatus = 2;
}

void Scrollback(ProgramRun& run, std::string_view value) {
  // The digit test keeps out what std::stoull would accept or throw on: "+500", " 500" and "500x"
  // would all read as 500, and "abc" or an empty text would throw. Nine digits give at most
  // 999999999, which fits the 32-bit field below. Text that fails counts as 0 for the range check.
  const bool digits =
      !value.empty() && value.size() <= 9 &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::uint64_t lines = digits ? std::stoull(std::string(value)) : 0;
  if (lines < kLeastScrollback || lines > kMostScrollback) {
    Refuse(run, "--scrollback takes a number of lines from " + std::to_string(kLeastScrollback) +
                    " to " + std::to_string(kMostScrollback) + ", not \"" + std::string(value) +
                    "\"");
    return;
  }
  run.scrollback = static_cast<std::uint32_t>(lines);
}

void TextLog(ProgramRun& run, std::string_view value) {
  if (value.empty()) {
    Refuse(run, "--text-log needs a file name: --text-log=FILE");
    return;
  }
  run.textLog = value;
}

void LineEndValue(ProgramRun& run, std::string_view value) {
  run.lineEnd = LineEndFromWord(value);
  if (!run.lineEnd) {
    Refuse(run,
           "--line-end takes settings, none, cr, lf or crlf, not \"" + std::string(value) + "\"");
  }
}

void Script(ProgramRun& run, std::string_view value) {
  if (value.empty()) {
    Refuse(run, "--script needs a file name: --script=FILE");
    return;
  }
  run.script = value;
}

void ExitAfterScript(ProgramRun& run) { run.exitAfterScript = true; }
void DecodeValue(ProgramRun& run, std::string_view value) {
  run.decode = DecodingFromWord(value);
  // Decoding has a Delimiter value that this flag does not offer, so it is turned away like an
  // unknown word. The reset keeps it out of the run even though the run is ending.
  if (!run.decode || run.decode == Decoding::Delimiter) {
    run.decode.reset();
    Refuse(run, "--decode takes modbus-rtu, modbus-ascii, nmea, slip, cobs or none, not \"" +
                    std::string(value) + "\"");
  }
}

void FrameEndValue(ProgramRun& run, std::string_view value) {
  run.frameEnd = FrameEndFromText(value);
  // This asks whether there is a byte, not whether it is nonzero, so a frame end of 0 counts as
  // given.
  if (!run.frameEnd) {
    Refuse(run, "--frame-end takes one byte as two hex digits (0A, BC), not \"" +
                    std::string(value) + "\"");
  }
}

void Plot(ProgramRun& run) { run.plot.open = true; }

void PlotPoints(ProgramRun& run, std::string_view value) {
  // As in Scrollback, at most nine digits pass, so std::stoull can neither throw nor overflow, and
  // other text becomes 0. A refused value leaves plot.points untouched.
  const bool digits =
      !value.empty() && value.size() <= 9 &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::uint64_t points = digits ? std::stoull(std::string(value)) : 0;
  if (points < kLeastPlotPoints || points > kMostPlotPoints) {
    Refuse(run, "--plot-points takes a number of samples from " + std::to_string(kLeastPlotPoints) +
                    " to " + std::to_string(kMostPlotPoints) + ", not \"" + std::string(value) +
                    "\"");
    return;
  }
  run.plot.points = static_cast<std::size_t>(points);
}

void PlotLog(ProgramRun& run, std::string_view value) {
  if (value.empty()) {
    Refuse(run, "--plot-log needs a file name: --plot-log=FILE");
    return;
  }
  run.plot.log = value;
}

void TransferValue(ProgramRun& run, std::string_view value) {
  run.transfer = FileSendingFromWord(value);
  if (!run.transfer) {
    Refuse(run,
           "--transfer takes raw, xmodem, xmodem-1k or ymodem, not \"" + std::string(value) + "\"");
  }
}

void ReceiveFolder(ProgramRun& run, std::string_view value) {
  if (value.empty()) {
    Refuse(run, "--receive-folder needs a folder: --receive-folder=DIR");
    return;
  }
  run.receiveFolder = value;
}

void ListPorts(ProgramRun& run) {
  PrintPortList(run.out, run.err);
  run.exit = true;
}

// A new switch row needs a name without "=" and a handler in the fourth place. A newline in a help
// text starts a line that PrintHelp indents, so the breaks here set the width of the help, and no
// text should end in one.
constexpr std::array kOwnFlags{
    ProgramFlag{"--help", "-h", "print this help and exit", Help},
    ProgramFlag{"--version", "-V", "print the version and exit", Version},
    ProgramFlag{"--user-folder", "",
                "work in $XDG_DATA_HOME/vovaredu (~/.local/share/\n"
                "vovaredu), made when missing; the desktop menu starts\nvovaredu so",
                UserFolder},
    ProgramFlag{"--list-ports", "",
                "print the serial ports present, name and description, and\n"
                "exit; the settings dialog offers the same list",
                ListPorts},
    ProgramFlag{"--plot", "",
                "open the plot of the numbers in the received lines\n"
                "(\"temp=21.5 hum=40\", \"21.5,40\") beside the window",
                Plot},
};

// The options that take a value; they follow the switches' flags.
constexpr std::array kValueFlags{
    ProgramFlag{.name = "--scrollback=N",
                .help = "with every packet shown, keep the newest N lines in a\n"
                        "pane (default 100000), for this run",
                .takeValue = Scrollback},
    ProgramFlag{.name = "--text-log=FILE",
                .help = "append every packet and sent line to FILE as text, each\n"
                        "line with its time, the silence before and RX or TX",
                .takeValue = TextLog},
    ProgramFlag{.name = "--line-end=WORD",
                .help = "end each typed line with settings (the terminal character\n"
                        "of the settings), none, cr, lf or crlf, for this run",
                .takeValue = LineEndValue},
    ProgramFlag{.name = "--script=FILE",
                .help = "start the port and run the Lua script FILE (see\n"
                        "vovaredu(1), SCRIPTS)",
                .takeValue = Script},
    ProgramFlag{"--exit-after-script", "",
                "with --script, close when the script ends, with its exit\n"
                "status: its exit code, 1 after an error, 2 when its last\n"
                "expect timed out",
                ExitAfterScript},
    ProgramFlag{.name = "--decode=WORD",
                .help = "show received and sent bytes as frames of modbus-rtu,\n"
                        "modbus-ascii, nmea, slip or cobs, each with its checksum\n"
                        "verdict and fields, or none, for this run (the received\n"
                        "pane's \"Decode as\" keeps it)",
                .takeValue = DecodeValue},
    ProgramFlag{.name = "--frame-end=HH",
                .help = "cut frames at the byte HH (hex, e.g. 0A or BC) instead\n"
                        "of by silence, for this run",
                .takeValue = FrameEndValue},
    ProgramFlag{.name = "--plot-points=N",
                .help = "keep the newest N samples of each plotted series\n"
                        "(default 200000), for this run",
                .takeValue = PlotPoints},
    ProgramFlag{.name = "--plot-log=FILE",
                .help = "append every plotted value to FILE as it arrives, one\n"
                        "line each: time,series,value",
                .takeValue = PlotLog},
    ProgramFlag{.name = "--transfer=WORD",
                .help = "send a file typed as *FILE (or picked with * alone)\n"
                        "raw, as its bytes, or by xmodem, xmodem-1k or ymodem;\n"
                        "kept (the edit line's \"Send files\" rows choose it too)",
                .takeValue = TransferValue},
    ProgramFlag{.name = "--receive-folder=DIR",
                .help = "put the files that \"Receive files...\" (Ctrl+Shift+Y)\n"
                        "takes in DIR (default: the working folder); kept",
                .takeValue = ReceiveFolder},
};

constexpr std::string_view kUsage =
    "Usage: vovaredu [OPTION]... [COMn | PATH] [BAUD]\n"
    "A terminal for one serial port: what the device sends, cut into packets by\n"
    "silence on the line.\n";

constexpr std::string_view kOverridesAndFiles =
    "Overrides for this run (kept only if the settings dialog then saves them):\n"
    "  COMn  the last argument that begins with COM, in any case, names the port;\n"
    "        so does a path (any argument with a /, such as ./DEV or /dev/ttyUSB0),\n"
    "        taken as typed\n"
    "  BAUD  the last whole number (9600, +9600, $2580, 0x2580) sets the line\n"
    "        settings to \"baud=BAUD parity=N data=8 stop=1\"; a final 0 cancels it\n"
    "An unknown option is an error; any other argument is ignored.\n"
    "\n"
    "Files, in the working folder:\n"
    "  VOVAREDU_V2_SETTINGS.DAT  the settings, written from the settings dialog\n"
    "  IO/RECEIVED.DAT           what is received, while the capture is on (folder\n"
    "                            and name are settings); emptied at each Start\n"
    "\n"
    "Ports: COMn is a file of that name in the working folder (a link to a device)\n"
    "when there is one, otherwise /dev/ttyS<n-1>; a device path such as\n"
    "/dev/ttyUSB0 names the device itself. A port on another machine is\n"
    "rfc2217://HOST:PORT (Telnet with RFC 2217: line settings, break and modem lines\n"
    "travel too) or tcp://HOST:PORT (raw TCP: the bytes alone), served for example\n"
    "by ser2net. See vovaredu(1) for the line settings.\n";

// Whether `argument` is `flag`; `value` is then what it gives a flag that takes one.
bool Matches(const ProgramFlag& flag, std::string_view argument, std::string_view& value) {
  // The "=" in the row's name decides the kind of flag; what follows it, as N in --scrollback=N,
  // is there for the help. For "--scrollback=500" the stem is "--scrollback=" and the value "500".
  // "--scrollback=" alone matches too, with an empty value that the handler has to judge.
  const std::size_t equals = flag.name.find('=');
  if (equals != std::string_view::npos) {
    const std::string_view stem = flag.name.substr(0, equals + 1);
    if (!argument.starts_with(stem)) return false;
    // A view into the argument, not a copy: a handler that keeps it must copy it, as the
    // assignments to the run's strings do.
    value = argument.substr(stem.size());
    return true;
  }
  // Whole words only, so "--plot" does not catch "--plot-log=x", and "--plot=1" is no match for
  // it. The test for an empty short name keeps an empty argument from matching a row that has
  // none.
  return argument == flag.name || (!flag.shortName.empty() && argument == flag.shortName);
}

}  // namespace

std::span<const ProgramFlag> ProgramFlags() {
  // Built on the first call and not changed after, so the returned span stays valid while the
  // program runs. The rows hold views of the option table's text, not copies, so that text must
  // last as long.
  static const std::vector<ProgramFlag> flags = [] {
    std::vector<ProgramFlag> all(kOwnFlags.begin(), kOwnFlags.end());
    for (const OptionSwitch& option : OptionSwitches()) {
      // An option without a flag word is left out; with an empty name its row would match an empty
      // argument.
      if (*option.flag == '\0') continue;
      all.push_back({.name = option.flag, .help = option.flagHelp, .option = option.field});
    }
    all.insert(all.end(), kValueFlags.begin(), kValueFlags.end());
    return all;
  }();
  return flags;
}

void PrintHelp(std::ostream& out) {
  // Names longer than this put their text on the next line, so the texts keep their width.
  constexpr std::size_t kWidestName = 16;
  // The width is that of the longest name still within the limit: --text-log=FILE (15) counts,
  // --receive-folder=DIR (20) does not and gets a line of its own.
  std::size_t nameWidth = 0;
  const std::span<const ProgramFlag> flags = ProgramFlags();
  for (const ProgramFlag& flag : flags) {
    if (flag.name.size() <= kWidestName) nameWidth = std::max(nameWidth, flag.name.size());
  }
  // "  -h, --help   text": the short form, the name padded to the widest, then the text; the
  // text's further lines start under its first.
  const std::string indent(2 + 4 + nameWidth + 2, ' ');
  out << kUsage << "\nOptions:\n";
  for (const ProgramFlag& flag : flags) {
    out << "  "
        << (flag.shortName.empty() ? std::string(4, ' ') : std::string(flag.shortName) + ", ")
        << flag.name;
    // A name over the limit is also wider than nameWidth, so it goes here; the subtraction below
    // would wrap for it, as std::size_t has no negative values. With a nameWidth of 15, "--help"
    // gets 15 - 6 + 2 = 11 spaces.
    if (flag.name.size() > nameWidth) {
      out << "\n" << indent;
    } else {
      out << std::string(nameWidth - flag.name.size() + 2, ' ');
    }
    std::string_view text = flag.help;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
      out << text.substr(0, end) << "\n" << indent;
      text.remove_prefix(end + 1);
    }
    out << text << "\n";
  }
  out << "\n" << kOverridesAndFiles;
}

ProgramRun ReadProgramFlags(const std::vector<std::string>& arguments, std::string_view version,
                            std::ostream& out, std::ostream& err) {
  ProgramRun run{out, err, version};
  const std::span<const ProgramFlag> flags = ProgramFlags();
  for (const std::string& argument : arguments) {
    std::string_view value;
    const auto flag = std::find_if(flags.begin(), flags.end(), [&](const ProgramFlag& f) {
      return Matches(f, argument, value);
    });
    if (flag == flags.end()) {
      // A flag that takes a value, given without one, is told how to give it.
      const auto bare = std::find_if(flags.begin(), flags.end(), [&](const ProgramFlag& f) {
        const std::size_t equals = f.name.find('=');
        return equals != std::string_view::npos && f.name.substr(0, equals) == argument;
      });
      if (bare != flags.end()) {
        Refuse(run, argument + " needs a value: " + std::string(bare->name));
        return run;
      }
      // A mistyped flag would otherwise open the window as if nothing had been asked.
      if (argument.starts_with("--")) {
        err << "unknown option " << argument << "; see --help\n";
        run.exit = true;
        run.exitStatus = 2;
        return run;
      }
      continue;
    }
    // Only the member pointer is noted; the option itself is not set here. Such a row has neither
    // handler, so this test must come before the calls below.
    if (flag->option != nullptr) {
      run.optionsOn.push_back(flag->option);
      continue;
    }
    if (flag->takeValue != nullptr) {
      flag->takeValue(run, value);
    } else {
      // Called untested: a row with no option and no takeValue must have apply set.
      flag->apply(run);
    }
    // "--version --help" prints the version alone, while what earlier flags wrote in the run
    // stays. A repeated value flag overwrites itself: --text-log=a --text-log=b leaves b.
    if (run.exit) break;
  }
  // Asked after the loop, so the two flags may come in either order. A run that is already ending
  // is left out: --exit-after-script --help just prints the help.
  if (!run.exit && run.exitAfterScript && run.script.empty()) {
    Refuse(run, "--exit-after-script needs a script: --script=FILE");
  }
  // Buffered text may meet a full disk only when it is flushed, so the stream is judged after the
  // flush, which also shows an earlier failed write. Status 1 then replaces the 0 of --help or the
  // 2 of a refusal.
  if (run.exit && !out.flush()) {
    err << "vovaredu: cannot write the output\n";
    run.exitStatus = 1;
  }
  return run;
}
