// Rules that highlight: received lines a device played on a pseudo-terminal sends, and the
// received pane of a fake view, line by line with its colour.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/automation.h"
#include "engine/highlight_colours.h"
#include "engine/terminal.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::EngineTest;
using testing_support::FakePaneLines;
using Lines = std::vector<std::string>;

// Each line as "[colour]text"; an empty line shows no colour, so none is written for it.
Lines Shown(const FakePaneLines& pane) {
  Lines shown;
  for (std::size_t i = 0; i < pane.lines.size(); ++i) {
    std::string line = pane.lines[i];
    // The highlights may run shorter than the lines; a line past their end counts as having the
    // pane's own colour, so no index goes out of range.
    const std::int32_t colour = i < pane.highlights.size() ? pane.highlights[i] : rtl::kPaneColour;
    if (colour != rtl::kPaneColour && !line.empty()) {
      // Stays "?" for a colour that is not in kHighlightColours, so the comparison fails on
      // "[?]text" instead of taking the line for an uncoloured one.
      std::string name = "?";
      for (const HighlightColour& known : kHighlightColours) {
        if (known.rgb == colour) name = known.name;
      }
      line = "[" + name + "]" + line;
    }
    shown.push_back(line);
  }
  return shown;
}

class EngineHighlight : public EngineTest {
 protected:
  // Each call makes a packet of its own, so a test cuts a device line in two by calling it twice,
  // as with "ERR" and then "OR\r\n".
  void Say(const std::string& bytes) {
    pty.SendAndSettle(bytes);
    Tick();  // a read that finds nothing then ends the packet
  }
};

TEST_F(EngineHighlight, RulesColourTheReceivedLinesTheyMatch) {
  struct ViewOptions {
    bool allPackets = false, deviceColours = false, timeStamps = false, hex = false;
  };
  const Rule red{.Pattern = "ERROR", .Highlight = "red"};
  // Each string in packets is played as a separate packet. "ERR", "OR " and "7\r\nfine\r\n" put
  // one device line on three pane lines, and a rule for "ERROR 7" can match only once the third
  // has come, so the two already shown must take the colour afterwards. Text that ends in a line
  // break leaves an empty last line in shown.
  const struct {
    const char* name;
    std::vector<Rule> rules;
    ViewOptions options;
    Lines packets;
    Lines shown;
  } rows[] = {
      {"a plain rule colours the matching line only",
       {red},
       {},
       {"boot\r\nERROR 42\r\nok\r\n"},
       {"boot", "[red]ERROR 42", "ok", ""}},
      {"a regex rule",
       {{.Regex = true, .Pattern = "^T=\\d+$", .Highlight = "green"}},
       {},
       {"T=41\nT=4x\n"},
       {"[green]T=41", "T=4x", ""}},
      {"the first rule with a highlight wins; one without a highlight colours nothing",
       {{.Pattern = "ERR", .Tell = true},
        {.Pattern = "ERR", .Highlight = "yellow"},
        {.Pattern = "ERROR", .Highlight = "red"}},
       {},
       {"ERROR\r\nERR\r\n"},
       {"[yellow]ERROR", "[yellow]ERR", ""}},
      {"a rule that is off colours nothing",
       {{.On = false, .Pattern = "ERROR", .Highlight = "red"}},
       {},
       {"ERROR\r\n"},
       {"ERROR", ""}},
      {"a line cut across packets: every piece shown takes the colour at its end",
       {{.Pattern = "ERROR 7", .Highlight = "red"}},
       {},
       {"ok\r\nERR", "OR ", "7\r\nfine\r\n"},
       {"ok", "[red]ERR", "[red]OR ", "[red]7", "fine", ""}},
      {"a line cut across packets that does not match in the end stays as it is",
       {{.Regex = true, .Pattern = "^ERROR$", .Highlight = "red"}},
       {},
       {"ERR", "OR 7\r\n"},
       {"ERR", "OR 7", ""}},
      {"a CR LF cut between packets is one break: the next line is a line of its own",
       {red},
       {},
       {"ERROR\r", "\nok\r\n"},
       {"[red]ERROR", "", "", "ok", ""}},
      {"the time stamp is part of the line",
       {red},
       {.timeStamps = true},
       {"ok\r\n", "ERROR 1\r\n"},
       {"12:04:31.207 +0 ms ok", "", "[red]12:04:31.207 +0 ms ERROR 1", ""}},
      {"with the device's colours the sequences are taken out and the rule's colour shows",
       {red},
       {.deviceColours = true},
       {"\x1b[32mERROR\x1b[0m\r\nok\r\n"},
       {"[red]ERROR", "ok", ""}},
      {"with every packet shown",
       {red},
       {.allPackets = true},
       {"ok\r\nERR", "OR\r\n"},
       {"ok", "[red]ERR", "[red]OR", ""}},
      {"hex lines are not the device's lines: no colour",
       {red},
       {.hex = true},
       {"ERROR\r\n"},
       {"45 52 52 4F 52 0D 0A  ERROR.."}},
  };
  // The rows share one engine, so each sets the rules and all four options again before Start; one
  // left out would carry over from the row before.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(engine->Automate().SetRules(row.rules));
    engine->UserOptions.AllPackets = row.options.allPackets;
    engine->UserOptions.DeviceColours = row.options.deviceColours;
    engine->UserOptions.TimeStamps = row.options.timeStamps;
    engine->UserOptions.HexView = row.options.hex;
    Start();
    for (const std::string& packet : row.packets) Say(packet);
    EXPECT_EQ(Shown(view.received), row.shown);
    engine->StopConnection();
  }
}

// With every packet shown, a long packet comes in pieces that continue the pane's last line:
// a line cut between two pieces is one pane line, coloured whole.
TEST_F(EngineHighlight, ALineCutBetweenThePiecesOfALongPacketIsColouredWhole) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::string packet;
  while (packet.size() + 6 <= kPiece - 3) packet += "line\r\n";
  // Six-byte lines fill 65532 of the 65533 bytes allowed here, which leaves one dot. The CR LF
  // brings the packet to 65535 bytes, so the E is byte 65536, the last of the first piece, and
  // "RROR 7" opens the second. Changing a length moves the cut off the line under test.
  const std::string dots(kPiece - 3 - packet.size(), '.');
  packet += dots + "\r\nERROR 7\r\nafter";  // the first piece ends in its E
  testing_support::WriteFileBytes("packet.bin", packet);
  // The packet is longer than a pseudo-terminal holds, so an ordinary file serves as the port.
  engine->Settings.PortName = "packet.bin";
  engine->Settings.ReadTimeoutMs = 10'000'000;
  engine->UserOptions.AllPackets = true;
  ASSERT_TRUE(engine->Automate().SetRules({{.Pattern = "ERROR 7", .Highlight = "cyan"}}));
  Start();
  tickStep = 1;
  Tick();
  const Lines shown = Shown(view.received);
  // Stepping back three from end() is undefined on a shorter vector, so the test stops here first.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(Lines(shown.end() - 3, shown.end()), (Lines{dots, "[cyan]ERROR 7", "after"}));
  // The last three lines alone would not show a second coloured copy higher up the pane.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "[cyan]ERROR 7"), 1);
  EXPECT_EQ(engine->Automate().Rules().Matches(0), 1u) << "the rule itself saw it once";
}

// The anchored pattern matches only if the "ERR" left without a line break before the stop is
// joined to the "OR" that follows the second Start, so an uncoloured "OR" proves that the open
// line was dropped.
TEST_F(EngineHighlight, StartForgetsALineLeftOpen) {
  ASSERT_TRUE(
      engine->Automate().SetRules({{.Regex = true, .Pattern = "^ERROR$", .Highlight = "red"}}));
  Start();
  Say("ERR");
  engine->StopConnection();
  Start();
  Say("OR\r\n");
  EXPECT_EQ(Shown(view.received), (Lines{"OR", ""}));
}

}  // namespace
