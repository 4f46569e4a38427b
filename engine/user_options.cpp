/*
 * Holds the table of on/off options as constant data and hands it out as a read-only view. Each
 * row ties a member of TUserOptions to its stored key, its menu item and its flag, so a reader can
 * walk the rows and get or set the value through the member pointer without naming the option.
 */
#include "engine/user_options.h"

#include <array>

namespace {

// The array's size is deduced from its rows, so adding one needs no count changed. Row order is
// menu order. Reconnect has an empty flag and help, which marks it as having no command-line form.
// The line breaks inside the help strings are part of the text.
constexpr std::array kSwitches{
    OptionSwitch{&TUserOptions::TimeStamps, "View/TimeStamps", "Time stamps", OptionMenu::Panes,
                 "--timestamps",
                 "start each packet with the time of its first byte and\n"
                 "the silence before it, for this run (a pane's menu keeps\n"
                 "it)"},
    OptionSwitch{&TUserOptions::HexView, "View/Hex", "Hex view", OptionMenu::Panes, "--hex",
                 "show packets as hex byte values and printable characters,\nfor this run"},
    OptionSwitch{&TUserOptions::AllPackets, "View/AllPackets", "Show every packet",
                 OptionMenu::Panes, "--all-packets",
                 "show every packet, never a byte count in its place, for\nthis run"},
    OptionSwitch{&TUserOptions::DeviceColours, "View/DeviceColours", "Device colours",
                 OptionMenu::Panes, "--ansi",
                 "colour received text as the device's colour sequences\n"
                 "say and hide every escape sequence, for this run"},
    OptionSwitch{&TUserOptions::Reconnect, "Reconnect", "Reconnect when the device returns",
                 OptionMenu::WindowAndPanes, "", ""},
    OptionSwitch{&TUserOptions::Escapes, "Send/Escapes", "Escapes: \\r \\n \\t \\e \\0 \\\\ \\xHH",
                 OptionMenu::EditLine, "--escapes",
                 "read \\r \\n \\t \\e \\0 \\\\ and \\xHH in a typed line as\n"
                 "their bytes, and \\k{NAME} as the checksum NAME (modbus,\n"
                 "ccitt, xmodem, crc32, lrc, xor, sum, nmea) of the bytes\n"
                 "before it, for this run"},
    OptionSwitch{&TUserOptions::HexInput, "Send/HexInput", "Hex input: 02 41 0D, no line end",
                 OptionMenu::EditLine, "--hex-input",
                 "read a typed line as hex byte pairs (\"02 41 0D\"), sent\n"
                 "with no line ending, \\k{NAME} among them, for this run"},
};

}  // namespace

std::span<const OptionSwitch> OptionSwitches() { return kSwitches; }
