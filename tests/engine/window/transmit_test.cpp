// Sending lines and files to a pseudo-terminal drained by the test.

#include "engine/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/sent_history.h"
#include "engine/settings.h"
#include "engine/terminal.h"
#include "platform/forms/menu.h"
#include "platform/rtl/block_file.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::MainWindowTest;
using testing_support::WriteFileBytes;
using Lines = std::vector<std::string>;

// Fixture for the send tests. A test puts a line into Edit1, sends it through `SendLine` or a
// click on Button3, and then compares four places: the bytes that came out of the pseudo-terminal,
// the action line Label2, the echo in Memo2 and what is left in Edit1.
class TransmitTest : public MainWindowTest {
 protected:
  // The base fixture is set up first and the window made before the connection starts. Timer1 is
  // switched off last, so received bytes are not pumped by a timer firing in the middle of a
  // check.
  void SetUp() override {
    MainWindowTest::SetUp();
    CreateMainWindow();
    engine->StartConnection();
    Form1->Timer1->SetEnabled(false);
    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // 4 + 1 + 5 + 2 = 12 bytes.
    WriteFileBytes("data.bin", std::string("file\0bytes\r\n", 12));
    // A name that itself begins with a star, so that the typed line "**x" has a file to reach.
    WriteFileBytes("*x", "star file");
    mkdir("folder", 0777);
  }
  // The view has an explicit length of 1, so a zero byte counts as a terminal char too; having
  // none is a length of 0, not the byte 0.
  void SetTerminalChar(char byte) { engine->Settings.TerminalChar = std::string_view(&byte, 1); }

  // Clicks "Send a line" and watches the window from its event loop while the send runs: the
  // action line's texts are collected, and once it says the device holds the send up, `whileHeldUp`
  // runs at every look until it returns true. Returns the texts in the order seen.
  std::vector<std::string> SendAndWatch(const std::function<bool()>& whileHeldUp) {
    // The watch is a zero-interval timer, so it looks at the window whenever an event loop turns.
    // It can therefore run during the send only because the send itself keeps processing events.
    std::vector<std::string> seen;
    bool heldUp = false, finished = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      const std::string caption = Form1->Label2->Caption();
      // Only neighbouring repeats are dropped. A text that goes away and comes back is listed
      // twice, which lets a test check the order of the stages.
      if (seen.empty() || seen.back() != caption) seen.push_back(caption);
      // The first hold-up alone is stamped. `whileHeldUp` gets its first look in this same
      // timeout, and once it has returned true it is not called again, even if the send stays held
      // up.
      if (!heldUp && caption.find(", waiting for the device") != std::string::npos) {
        heldUp = true;
        heldUpTick = tick;
      }
      if (heldUp && !finished) finished = whileHeldUp();
    });
    // Started before the click, since the click may not return until much of the send has run.
    watch.start(0);
    Form1->Button3->Click();  // an error raised by the send reaches the default error handler
    FinishSend();
    sendEndTick = tick;
    watch.stop();
    // Without a hold-up `whileHeldUp` has not run at all, so the checks a test makes inside it
    // would be skipped silently; this expectation makes that visible.
    EXPECT_TRUE(heldUp) << "the device that took nothing was told";
    return seen;
  }

  // A file of `size` bytes of a repeatable pattern, written without holding it whole.
  static void WritePatternFile(const std::string& path, std::size_t size) {
    // Written in chunks of at most 1 MiB, the last one being what remains. The loop steps by the
    // chunk's size after it was set, so `at` ends exactly on `size`; a size of 0 leaves an empty
    // file.
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    for (std::size_t at = 0; at < size; at += chunk.size()) {
      chunk.resize(std::min<std::size_t>(size - at, 1 << 20));
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = PatternByte(at + i);
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
  }
  // The byte depends on its position alone, so a reader can check any offset without holding the
  // data. Position 0 gives 0, position 1 gives 2654435761 >> 11 = 1296111, whose low byte is 0xEF,
  // and position 2 gives 0xDE. The pattern comes round every 524288 bytes, so lengths have to be
  // compared beside contents.
  static char PatternByte(std::size_t i) { return static_cast<char>((i * 2654435761u) >> 11); }
  static std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = PatternByte(i);
    return bytes;
  }

  std::uint32_t heldUpTick = 0;   // the clock when the action line first told the hold-up
  std::uint32_t sendEndTick = 0;  // the clock when SendLine returned
};

TEST_F(TransmitTest, WhatReachesTheDeviceAndWhatIsEchoed) {
  const std::string longLine(300, 'L');
  std::string umlauts;
  for (int i = 0; i < 150; ++i) umlauts += "\xC3\xBC";  // 300 bytes
  // Each row gives the typed line, the terminal char in force and the exact bytes expected at the
  // device. The file rows set 13 as well, to show that it is not added to a file's contents.
  const struct {
    const char* what;
    std::string typed;
    int terminalChar;  // -1: none
    std::string written;
  } cases[] = {
      {"empty line, no terminal char: zero bytes", "", -1, ""},
      {"abc with 13", "abc", 13, "abc\r"},
      {"300 characters go out whole with the terminal char", longLine, 13, longLine + "\r"},
      {"300 bytes of two-byte characters go out whole", umlauts, 13, umlauts + "\r"},
      {"star not first is text", "a*b", -1, "a*b"},
      {"existing file: its bytes, no terminal char", "*data.bin", 13,
       std::string("file\0bytes\r\n", 12)},
      {"two stars name the file *x", "**x", 13, "star file"},
      {"zero terminal char", "z", 0, std::string("z\0", 2)},
  };
  // The rows share one window and one connection, so the terminal char, the echo pane and the
  // action line are set afresh for each. Otherwise a "Line sent" left by the row before would pass
  // for this one.
  for (const auto& c : cases) {
    if (c.terminalChar < 0) {
      engine->Settings.TerminalChar.length = 0;
    } else {
      SetTerminalChar(static_cast<char>(c.terminalChar));
    }
    Form1->Memo2->Lines().Clear();
    Form1->Label2->SetCaption("");
    Form1->Edit1->SetText(c.typed);
    engine->SendLine();
    // Takes exactly the expected number of bytes; the next line then finds anything sent beyond
    // them, such as a terminal char after a file.
    EXPECT_EQ(pty.Receive(c.written.size(), 2000), c.written) << c.what;
    EXPECT_EQ(pty.ReceiveWaiting(), "") << c.what;
    EXPECT_EQ(Form1->Label2->Caption(), "Line sent") << c.what;
    // This holds for the file rows too: the pane shows "*data.bin", not the file's bytes. The
    // empty line gives one empty row rather than none.
    EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{c.typed})) << "the echo is the whole typed text";
    EXPECT_EQ(Form1->Edit1->Text(), "") << c.what;
    EXPECT_TRUE(Form1->Edit1->Focused()) << c.what;
    EXPECT_EQ(engine->ConnectionState.LastError, 0);
  }
  // Every starred name in the table is an existing file, so none of the rows may have asked for
  // one.
  EXPECT_EQ(chooserShown, 0);
}

// The lengths lie on both sides of 255 and 256, where a length kept in one byte would wrap or be
// cut. Nobody reads during `SendLine`, so the whole line has to fit into the pseudo-terminal's
// buffer.
TEST_F(TransmitTest, ALineOfAnyLengthArrivesWhole) {
  SetTerminalChar('\n');
  // Up to what the pseudo-terminal holds while nobody reads it.
  for (const std::size_t length : {255u, 256u, 300u, 4000u}) {
    const std::string line = Pattern(length).replace(0, 1, "A");  // not a file's "*"
    std::string typed = line;
    // Maps every byte to a letter from a to z, so no star, control byte or backslash is left in
    // the line. The cast to unsigned keeps the remainder from going negative: 0xEF is 239, 239 %
    // 26 = 5, an "f", while as a signed char it would be -17 and fall outside the letters.
    for (char& c : typed) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
    Form1->Memo2->Lines().Clear();
    Form1->Edit1->SetText(typed);
    engine->SendLine();
    EXPECT_EQ(pty.Receive(length + 1, 5000), typed + "\n") << length;
    EXPECT_EQ(Form1->Label2->Caption(), "Line sent") << length;
    EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{typed})) << length;
  }
}

TEST_F(TransmitTest, AFileNameLongerThan255BytesNamesTheFileWhole) {
  std::string path = "deep";
  mkdir(path.c_str(), 0777);
  // Each level adds 61 characters, so the path grows from 4 to 309 in five rounds. The single
  // names stay at 60, within what a file system allows for one name, while the whole path passes
  // 255. `mkdir` makes one level at a time, hence the call in each round.
  while (path.size() < 300) {
    path += "/" + std::string(60, 'd');
    mkdir(path.c_str(), 0777);
  }
  WriteFileBytes(path + "/f.bin", "far away");
  Form1->Edit1->SetText("*" + path + "/f.bin");
  engine->SendLine();
  EXPECT_EQ(chooserShown, 0) << "the name was not cut short";
  EXPECT_EQ(pty.Receive(8), "far away");
}

TEST_F(TransmitTest, APastedLineLongerThanTheEditsDefaultLimitStaysWhole) {
  const std::string pasted(40000, 'p');  // Qt's edit cuts at 32767 unless told otherwise
  // Inserting into the Qt edit itself takes the route of typed or pasted text, where the widget's
  // own length limit applies.
  static_cast<QLineEdit*>(Form1->Edit1->Widget())->insert(QString::fromStdString(pasted));
  EXPECT_EQ(Form1->Edit1->Text().size(), pasted.size());
}

TEST_F(TransmitTest, LineEndingEscapesAndHexShapeTheBytes) {
  SetTerminalChar('\r');
  // Each row sets the line ending and both input modes. The terminal char stays CR throughout, so
  // a row that expects another ending, or none, shows that the option took its place.
  const struct {
    const char* what;
    LineEnd end;
    bool escapes, hex;
    std::string typed;
    // In the escapes row `\x` takes exactly two digits, so `\x02A\0\e` with LF becomes 02 41 00 1B
    // 0A, five bytes. The expected literals are split after \x02 because C++ would otherwise read
    // the following A as a further hex digit.
    std::string written;
  } rows[] = {
      {"from the settings: the terminal char", LineEnd::FromSettings, false, false, "AT", "AT\r"},
      {"CR LF replaces it", LineEnd::CrLf, false, false, "AT", "AT\r\n"},
      {"none replaces it", LineEnd::None, false, false, "AT", "AT"},
      {"escapes off: a backslash is sent", LineEnd::Lf, false, false, R"(a\tb)", "a\\tb\n"},
      {"escapes, then the line ending", LineEnd::Lf, true, false, R"(\x02A\0\e)",
       std::string("\x02"
                   "A\0\x1B\n",
                   5)},
      {"hex: the bytes alone, no line ending", LineEnd::CrLf, false, true, "02 41 0d",
       "\x02"
       "A\r"},
      {"hex wins over escapes", LineEnd::CrLf, true, true, "5c 78", "\\x"},
      {"a file keeps its meaning with hex on", LineEnd::CrLf, false, true, "*data.bin",
       std::string("file\0bytes\r\n", 12)},
  };
  // All three options are set in every round because the engine keeps them from one send to the
  // next. In the row with both modes on, "5c 78" becomes a backslash and an x, and that result is
  // not read as an escape again.
  for (const auto& row : rows) {
    engine->SendOptions.LineEnding = row.end;
    engine->UserOptions.Escapes = row.escapes;
    engine->UserOptions.HexInput = row.hex;
    Form1->Memo2->Lines().Clear();
    Form1->Edit1->SetText(row.typed);
    engine->SendLine();
    EXPECT_EQ(pty.Receive(row.written.size(), 2000), row.written) << row.what;
    // For the hex and file rows this is the check that no line ending followed, since the receive
    // before it stops at the expected count.
    EXPECT_EQ(pty.ReceiveWaiting(), "") << row.what;
    EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{row.typed})) << "the echo is as typed: " << row.what;
  }
}

TEST_F(TransmitTest, ALineThatCannotBeReadSendsNothingAndTellsWhere) {
  // Positions in the messages count from 1 over the typed text. In `AT\q` the backslash is the
  // third character, in "02 4G" the G is the fifth, and in "02 4" the lone digit is the fourth. A
  // short `\x4` is reported where its escape begins, at 1.
  const struct {
    const char* what;
    bool escapes, hex;
    std::string typed;
    std::string told;
  } rows[] = {
      {"an unknown escape", true, false, R"(AT\q)",
       R"(escape error at 3: \ before "q" is no escape (\\ sends a \))"},
      {"a short hex escape", true, false, R"(\x4)",
       R"(escape error at 1: \x needs two hex digits)"},
      {"a bad hex digit", false, true, "02 4G", R"(hex error at 5: "G" is no hex digit)"},
      {"half a byte", false, true, "02 4", "hex error at 4: a byte needs two hex digits"},
  };
  for (const auto& row : rows) {
    engine->UserOptions.Escapes = row.escapes;
    engine->UserOptions.HexInput = row.hex;
    Form1->Memo2->Lines().Clear();
    engine->ConnectionState.LastError = 0;
    Form1->Edit1->SetText(row.typed);
    // The whole line has to be converted before anything is written: "02 4G" has a good first
    // byte, yet not even that may reach the device.
    engine->SendLine();
    EXPECT_EQ(Form1->Label2->Caption(), row.told) << row.what;
    EXPECT_EQ(Form1->Edit1->Text(), row.typed) << "the edit line keeps it: " << row.what;
    EXPECT_EQ(Form1->Memo2->Lines().Count(), 0) << row.what;
    EXPECT_EQ(pty.Receive(1, 50), "") << row.what;
  }
}

TEST_F(TransmitTest, TypedTextGoesOutAsUtf8AndTheEchoShowsIt) {
  static_cast<QLineEdit*>(Form1->Edit1->Widget())
      ->insert(QString::fromUtf8("gr\u00fc\u00df \u20ac"));
  // No terminal char is set here, so the 10 bytes are the text alone: two letters, two for each of
  // the two umlaut-range characters, one space and three for the euro sign.
  engine->SendLine();
  EXPECT_EQ(pty.Receive(10, 2000), "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
  EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{"gr\u00fc\u00df \u20ac"}));
}

TEST_F(TransmitTest, ChooserOpensForNoNameAMissingNameOrAFolder) {
  // The last name begins with a space, which counts as part of the name, so it does not find
  // data.bin.
  for (const char* typed : {"*", "*missing.bin", "*folder", "* data.bin"}) {
    chooserAnswer.reset();  // Cancel
    // The counter runs on over all rows, so each row checks for one more showing instead of a
    // fixed number.
    const int shownBefore = chooserShown;
    Form1->Label2->SetCaption("before");
    Form1->Edit1->SetText(typed);
    engine->SendLine();
    EXPECT_EQ(chooserShown, shownBefore + 1) << typed;
    EXPECT_EQ(Form1->Edit1->Text(), typed) << "cancel keeps the edit box: " << typed;
    EXPECT_EQ(Form1->Label2->Caption(), "before") << typed;
    EXPECT_EQ(Form1->Memo2->Lines().Count(), 0) << typed;
  }
  EXPECT_EQ(pty.Receive(1, 50), "");

  // Now the chooser answers with a file. Its bytes are sent as if it had been named, but the echo
  // keeps the "*" that was typed and not the name picked.
  chooserAnswer = folder / "data.bin";
  Form1->Edit1->SetText("*");
  engine->SendLine();
  EXPECT_EQ(pty.Receive(12), std::string("file\0bytes\r\n", 12));
  EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{"*"}));
}

// A send of zero bytes is still a finished send: there is nothing to wait for, and the action line
// reports it like any other.
TEST_F(TransmitTest, EmptyFileWritesNothingAndSaysSent) {
  WriteFileBytes("empty.bin", "");
  Form1->Edit1->SetText("*empty.bin");
  engine->SendLine();
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  EXPECT_EQ(pty.Receive(1, 50), "");
}

TEST_F(TransmitTest, FileThatCannotBeReadRaisesAndChangesNothing) {
  WriteFileBytes("held.bin", "secret");
  rtl::BlockFile holder;  // another program holds it without sharing
  ASSERT_EQ(holder.OpenExisting("held.bin", rtl::FileAccess::ReadWrite, rtl::kShareNone), 0);
  // A value the send has no reason to produce. Finding 42 afterwards shows that the field was
  // neither set to the error nor reset to 0; the caption "before" does the same for the action
  // line.
  engine->ConnectionState.LastError = 42;
  Form1->Label2->SetCaption("before");
  Form1->Edit1->SetText("*held.bin");
  Form1->Button3->Click();  // the click reaches the default error handler
  // Has to be an assertion that ends the test, as the next lines read the first box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "I/O error 32.");
  EXPECT_TRUE(boxes[0].stopIcon);
  EXPECT_EQ(engine->ConnectionState.LastError, 42);
  EXPECT_EQ(Form1->Label2->Caption(), "before");
  EXPECT_EQ(Form1->Edit1->Text(), "*held.bin");
  EXPECT_EQ(Form1->Memo2->Lines().Count(), 0);
  EXPECT_EQ(pty.Receive(1, 50), "");
  // The error leaves the send by an exception, so this checks that the flag does not stay set on
  // that path; left set, it would make the window look busy from then on.
  EXPECT_FALSE(engine->ConnectionState.Sending);
}

TEST_F(TransmitTest, ReadOnlyFileIsSent) {
  WriteFileBytes("readonly.bin", "firmware");
  chmod("readonly.bin", 0444);  // as on a read-only mount: it is only read
  Form1->Edit1->SetText("*readonly.bin");
  // Sent by a click so that an error on opening the file would show up as a box, which the next
  // line rules out.
  Form1->Button3->Click();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(pty.Receive(8), "firmware");
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{"*readonly.bin"}));
}

TEST_F(TransmitTest, SendingWithoutThePortSays103AndKeepsTheText) {
  engine->StopConnection();
  // The name is changed between a stop and a start, so it is the new connection that looks for
  // COM2 and goes on without it. The failure shows only when a line is sent.
  engine->Settings.PortName = "COM2";  // absent: running without the port
  engine->StartConnection();
  Form1->Edit1->SetText("hello");
  engine->SendLine();
  EXPECT_EQ(Form1->Label2->Caption(), "send error 103");
  EXPECT_EQ(Form1->Edit1->Text(), "hello");
  EXPECT_EQ(Form1->Memo2->Lines().Count(), 0);
}

TEST_F(TransmitTest, EnterInTheEditLineSendsOnlyWhileRunning) {
  Form1->Show();
  Form1->Edit1->SetText("ping");
  Form1->Edit1->SetFocus();
  QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_Return);
  EXPECT_EQ(pty.Receive(4), "ping");
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");

  // With the connection stopped the same key must do nothing: no byte goes out and the text is not
  // taken from the edit line.
  engine->StopConnection();
  Form1->Edit1->SetText("pong");
  Form1->Edit1->SetFocus();
  QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_Return);
  EXPECT_EQ(pty.Receive(1, 50), "");
  EXPECT_EQ(Form1->Edit1->Text(), "pong");
  Form1->Close();
}

TEST_F(TransmitTest, EchoFollowsThePaneStages) {
  // The total is set directly to reach the later stages of the pane without receiving thousands of
  // bytes. At 4000 the line is sent but not echoed; at 10001 the pane shows the count itself
  // instead of the typed text.
  engine->ConnectionState.TotalReceived = 4000;
  Form1->Edit1->SetText("quiet");
  engine->SendLine();
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  EXPECT_EQ(Form1->Memo2->Lines().Count(), 0) << "from 4000 received bytes on, no echo";
  engine->ConnectionState.TotalReceived = 10001;
  Form1->Edit1->SetText("counted");
  engine->SendLine();
  EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{"10001"}));
  EXPECT_EQ(engine->ConnectionState.LastCountShown, 10001u)
      << "the sent pane's count line moves it";
  EXPECT_TRUE(engine->ConnectionState.CountMode);
  // Takes the two lines out of the pseudo-terminal, "quiet" and "counted", 5 + 7 = 12 bytes.
  pty.Receive(12, 2000);
}

TEST_F(TransmitTest, SeveralMegabytesReachTheDeviceWholeAndInOrder) {
  std::string big(4 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  WriteFileBytes("big.bin", big);
  std::string drained;
  // The reader must be running before the send, because 4 MiB do not fit into the pseudo-terminal.
  // `drained` belongs to this thread until the join; the test looks at it only afterwards.
  std::thread device([&] { drained = pty.Receive(big.size(), 60000); });
  Form1->Edit1->SetText("*big.bin");
  engine->SendLine();
  FinishSend();
  device.join();
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  EXPECT_EQ(drained.size(), big.size());
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
  EXPECT_TRUE(drained == big);
}

TEST_F(TransmitTest, TwentyMegabytesStreamByteExactInLittleMemory) {
  constexpr std::size_t kSize = 20u << 20;
  WritePatternFile("big.bin", kSize);
  // Reads the status file word by word until the label of the resident size, then takes the number
  // after it, which is in KiB. It gives 0 if the label does not turn up.
  const auto residentKib = [] {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
      if (key == "VmRSS:" && status >> value) return value;
    }
    return 0L;
  };
  // Taken after the file is written, so that writing it does not count towards the growth
  // measured.
  const long before = residentKib();
  std::atomic<long> peak{before};
  // `firstWrong` starts at the file's size, which no position can equal, and so stands for "no
  // difference". Only the first difference replaces it.
  std::size_t drained = 0, firstWrong = kSize;
  std::thread device([&] {
    // Checks the bytes as they come, holding none, and samples the process's memory.
    std::vector<char> buffer(65536);
    // Ends when the whole size has come or after 30000 polls that timed out after 1 ms each, about
    // half a minute of silence in total. The count is not reset when data comes, so a stalled send
    // cannot hang the test.
    for (int idle = 0; drained < kSize && idle < 30000;) {
      const ssize_t n = read(pty.masterFd(), buffer.data(), buffer.size());
      if (n <= 0) {
        pollfd wait{pty.masterFd(), POLLIN, 0};
        idle += poll(&wait, 1, 1) == 0;
        continue;
      }
      for (ssize_t i = 0; i < n; ++i) {
        if (firstWrong == kSize && buffer[i] != PatternByte(drained + i)) firstWrong = drained + i;
      }
      // Samples only when the total passes a MiB boundary, about 20 times in all. For example,
      // going from 1048000 to 1049000 changes the shifted value from 0 to 1. The total is raised
      // after this, as both the comparison and the pattern check need the old one.
      if ((drained >> 20) != ((drained + n) >> 20)) peak = std::max(peak.load(), residentKib());
      drained += static_cast<std::size_t>(n);
    }
  });
  Form1->Edit1->SetText("*big.bin");
  engine->SendLine();
  FinishSend();
  device.join();
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  EXPECT_EQ(drained, kSize);
  EXPECT_EQ(firstWrong, kSize) << "the first byte that differs";
  EXPECT_LT(peak - before, 4096) << "KiB more than before the send, for a file of 20480 KiB";
}

TEST_F(TransmitTest, StopOrCloseEndsASendTheDeviceHoldsUpWhileTheWindowStaysAlive) {
  constexpr std::size_t kSize = 1u << 20;
  const std::string file = Pattern(kSize);
  WriteFileBytes("fw.bin", file);
  const struct {
    const char* what;
    void (*act)();
  } rows[] = {
      {"Stop", [] { QTest::mouseClick(Form1->Button2->Widget(), Qt::LeftButton); }},
      {"the close box", [] { Form1->Close(); }},
  };
  for (const auto& row : rows) {
    // Both ways of ending the send also stop the connection, so the second row has to start it
    // again and show the window anew.
    if (!engine->ConnectionState.Running) engine->StartConnection();
    Form1->Show();
    boxes.clear();
    tickStep = 100;  // every reading of the clock is 100 ms on
    // Nobody reads the device. A click posted before the send runs while it waits.
    QTimer::singleShot(0, Form1->Widget(),
                       [] { QTest::mouseClick(Form1->Button6->Widget(), Qt::LeftButton); });
    Form1->Edit1->SetText("*fw.bin");
    const auto seen = SendAndWatch([&] {
      row.act();
      return true;
    });
    tickStep = 0;
    // The last text but one is read next, so at least two must have been seen.
    ASSERT_GE(seen.size(), 2u) << row.what;
    // `rfind` with position 0 looks only at the very start, so a result of 0 means "begins with".
    // The later checks of captions use the same form.
    EXPECT_EQ(seen[seen.size() - 2].rfind("sending ", 0), 0u) << "progress came first";
    EXPECT_NE(seen[seen.size() - 2].find(" of 1048576 bytes"), std::string::npos) << seen[0];
    // With 100 ms added at each reading of the clock, less than 1000 means that the send read it
    // at most nine times between the hold-up and its end.
    EXPECT_LT(sendEndTick - heldUpTick, 1000u) << row.what << ": the send ended at once";
    ASSERT_EQ(boxes.size(), 1u) << row.what << ": the posted click ran during the send";
    EXPECT_FALSE(boxes[0].stopIcon);
    EXPECT_EQ(engine->ConnectionState.LastError, 995) << row.what << ": told as operation aborted";
    EXPECT_FALSE(engine->ConnectionState.Running) << row.what;
    EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen()) << row.what;
    EXPECT_FALSE(engine->ConnectionState.Sending) << row.what;
    EXPECT_EQ(Form1->Label1->Caption(), "Stopped") << row.what;
    const std::string told = Form1->Label2->Caption();
    EXPECT_EQ(told.rfind("send error 995, ", 0), 0u) << told << ": the stopped state hides it not";
    EXPECT_NE(told.find(" of 1048576 bytes sent"), std::string::npos) << told;
    EXPECT_EQ(Form1->Memo2->Lines().Count(), 0) << row.what << ": nothing echoed";
    EXPECT_EQ(Form1->Edit1->Text(), "*fw.bin") << row.what;
    // What went out before the device filled up is still waiting there. It must be more than
    // nothing, less than the file and exactly the file's beginning; taking it out also leaves an
    // empty device for the next row.
    const std::string arrived = pty.ReceiveWaiting();
    EXPECT_GT(arrived.size(), 0u) << row.what;
    EXPECT_LT(arrived.size(), kSize) << row.what;
    EXPECT_TRUE(arrived == file.substr(0, arrived.size())) << row.what;
  }
}

// A send the device holds up can be cancelled alone: the connection goes on and takes the next
// line.
TEST_F(TransmitTest, EscOrCancelSendEndsTheSendAndKeepsTheConnection) {
  constexpr std::size_t kSize = 1u << 20;
  const std::string file = Pattern(kSize);
  WriteFileBytes("fw.bin", file);
  const struct {
    const char* what;
    void (*act)();
  } rows[] = {
      {"Esc in the edit line", [] { QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_Escape); }},
      {"the window's menu", [] { ASSERT_TRUE(forms::ClickMenuItem(*Form1, "Cancel send")); }},
  };
  // The window is shown and activated, and the edit line focused in each round, because Esc is
  // handled as a key pressed in the window.
  Form1->Show();
  Form1->Widget()->activateWindow();
  for (const auto& row : rows) {
    tickStep = 100;
    Form1->Edit1->SetText("*fw.bin");
    Form1->Edit1->SetFocus();
    SendAndWatch([&] {
      row.act();
      return true;
    });
    tickStep = 0;
    const std::string told = Form1->Label2->Caption();
    EXPECT_EQ(told.rfind("send error 995, ", 0), 0u) << row.what << ": " << told;
    EXPECT_NE(told.find(" of 1048576 bytes sent"), std::string::npos) << told;
    EXPECT_TRUE(engine->ConnectionState.Running) << row.what;
    EXPECT_TRUE(engine->ConnectionState.PortStream.IsOpen()) << row.what;
    EXPECT_FALSE(engine->ConnectionState.Sending) << row.what;
    EXPECT_EQ(Form1->Label1->Caption().rfind("Started : ", 0), 0u) << row.what;
    EXPECT_EQ(Form1->Edit1->Text(), "*fw.bin") << row.what << ": the line stays";
    EXPECT_EQ(Form1->Memo2->Lines().Count(), 0) << row.what << ": nothing echoed";
    pty.ReceiveWaiting();  // what the send had put out before it was cancelled

    // A second send on the same connection proves that the cancelled one left nothing behind:
    // "next" has to arrive first, without the rest of the file before it.
    Form1->Edit1->SetText("next");
    engine->SendLine();
    EXPECT_EQ(Form1->Label2->Caption(), "Line sent") << row.what;
    EXPECT_EQ(pty.Receive(4), "next") << row.what;
    // Removes the echo of "next", as the next row expects an empty pane after its cancelled send.
    Form1->Memo2->Lines().Clear();
  }
}

// A device that reads slowly holds part of a cancelled send in its input still: the count told is
// what it gets in the end, no byte more and none less.
TEST_F(TransmitTest, ACancelledSendTellsTheBytesTheDeviceGets) {
  constexpr std::size_t kSize = 1u << 20;
  const std::string file = Pattern(kSize);
  WriteFileBytes("fw.bin", file);
  Form1->Show();
  std::atomic<bool> reading{true};
  std::string got;
  std::thread device([&] {
    char buffer[512];
    while (reading) {
      const ssize_t n = read(pty.masterFd(), buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // about 500 KB/s at most
    }
  });
  QTimer watch;
  // Cancels once 128 KiB are counted as sent, while the device is still reading. The timer stops
  // itself first, so the menu item is clicked only once.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (engine->ConnectionState.SendDone >= 128 * 1024) {
      watch.stop();
      ASSERT_TRUE(forms::ClickMenuItem(*Form1, "Cancel send"));
    }
  });
  watch.start(0);
  Form1->Edit1->SetText("*fw.bin");
  Form1->Button3->Click();
  FinishSend();
  watch.stop();
  // The thread owns `got` while it runs. It has to be stopped and joined before the test appends
  // the remaining bytes to the same string.
  reading = false;
  device.join();
  const std::string told = Form1->Label2->Caption();
  const std::string prefix = "send error 995, ", suffix = " of 1048576 bytes sent";
  ASSERT_EQ(told.rfind(prefix, 0), 0u) << told;
  ASSERT_NE(told.find(suffix), std::string::npos) << told;
  // Cuts the number out from between prefix and suffix. For "send error 995, 200000 of 1048576
  // bytes sent" that is 44 - 16 - 22 = 6 characters, starting at position 16.
  const std::size_t count =
      std::stoul(told.substr(prefix.size(), told.size() - prefix.size() - suffix.size()));
  EXPECT_GE(count, 128u * 1024);
  // Waits only for the bytes still missing. `std::min` keeps the unsigned difference at 0 if more
  // has already come than was told; the next line then collects any surplus, which the size check
  // would show.
  got += pty.Receive(count - std::min(count, got.size()), 5000);
  got += pty.ReceiveWaiting();
  EXPECT_EQ(got.size(), count) << "told " << told;
  EXPECT_TRUE(got == file.substr(0, got.size())) << "the file's first bytes, in order";
  EXPECT_EQ(engine->ConnectionState.SendDone, count);
}

// The "*file" line leaves the edit line as its send starts (the history has it), so what is typed
// meanwhile is a line of its own; Enter on it is refused, and that stays on the action line for
// two seconds before the progress comes back.
TEST_F(TransmitTest, EnterIsRefusedWhileASendRunsAndTheSendGoesOnWhenTheDeviceReadsAgain) {
  constexpr std::size_t kSize = 1u << 20;
  const std::string file = Pattern(kSize);
  WriteFileBytes("fw.bin", file);
  Form1->Show();
  tickStep = 100;
  std::string drained;
  std::thread device;
  std::string editAtStart = "(not looked)";
  // `pressed` doubles as the stage: 0 means that Enter has not been tried yet. The lambda returns
  // false until the refusal has left the action line, so it is called again at each look.
  std::uint32_t pressed = 0, refusalGone = 0;
  Form1->Edit1->SetText("*fw.bin");
  const auto seen = SendAndWatch([&] {
    if (pressed == 0) {
      editAtStart = Form1->Edit1->Text();
      EXPECT_EQ(engine->SentHistory.back(), "*fw.bin") << "the history has the line meanwhile";
      Form1->Edit1->SetFocus();
      QTest::keyClicks(Form1->Edit1->Widget(), "next line");
      pressed = tick;
      QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_Return);
      EXPECT_EQ(Form1->Label2->Caption(), "a file is being sent");
      EXPECT_FALSE(Form1->Button4->Enabled()) << "no settings while sending";
      return false;
    }
    if (Form1->Label2->Caption() == "a file is being sent") return false;
    refusalGone = tick;
    // The device starts reading only now. Read earlier, the file might be finished before the two
    // seconds of the refusal were over.
    device = std::thread([&] { drained = pty.Receive(kSize, 30000); });
    return true;
  });
  device.join();
  EXPECT_EQ(editAtStart, "") << "typing during the send starts a new line";
  EXPECT_GE(refusalGone - pressed, 2000u) << "the refusal was in view for 2 s of TickCount";
  const auto heldUp = std::find_if(seen.begin(), seen.end(), [](const std::string& caption) {
    return caption.find(", waiting for the device") != std::string::npos;
  });
  // Searches only after the first hold-up. If there was none, the range is empty and the check
  // fails rather than passing on the progress shown earlier.
  EXPECT_TRUE(std::any_of(heldUp, seen.end(), [](const std::string& caption) {
    return caption.rfind("sending ", 0) == 0 && caption.find("waiting") == std::string::npos;
  })) << "progress goes on once the device reads again";
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  EXPECT_TRUE(drained == file) << "the file once, and not the line typed meanwhile";
  EXPECT_EQ(pty.ReceiveWaiting(), "");
  EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{"*fw.bin"}));
  EXPECT_EQ(Form1->Edit1->Text(), "next line") << "the line typed meanwhile stays";
  EXPECT_EQ(engine->ConnectionState.LastError, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TransmitTest, BytesReceivedDuringASendReachThePaneAndTheCaptureInOrder) {
  engine->StopConnection();
  // Set between a stop and a start, so that the new connection begins with the capture switched
  // on.
  engine->Settings.WriteAllReceived = true;
  engine->StartConnection();
  constexpr std::size_t kSize = 1u << 20;
  const std::string file = Pattern(kSize);
  WriteFileBytes("fw.bin", file);
  tickStep = 100;
  std::string drained;
  std::thread device;
  // Walks through three stages, one look at a time: send "one", send "two" once the first line is
  // shown, and let the device read once both are. Waiting for each line keeps the two pieces from
  // arriving together as one row, and shows that the pane is filled while the send is still held
  // up.
  int step = 0;
  Form1->Edit1->SetText("*fw.bin");
  SendAndWatch([&] {
    const int shown = Form1->Memo1->Lines().Count();
    if (step == 0) {
      pty.SendAndSettle("one");
      ++step;
    } else if (step == 1 && shown == 1) {
      pty.SendAndSettle("two");
      ++step;
    } else if (step == 2 && shown == 2) {
      device = std::thread([&] { drained = pty.Receive(kSize, 30000); });
      return true;
    }
    return false;
  });
  device.join();
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  EXPECT_EQ(PaneLines(Form1->Memo1), (Lines{"one", "two"}));
  // The capture holds the bytes as received, with no separator, though the pane shows them as two
  // rows.
  EXPECT_EQ(testing_support::ReadFileBytes("IO/RECEIVED.DAT"), "onetwo");
  EXPECT_TRUE(drained == file);
}

TEST_F(TransmitTest, TypedLineHeldByXoffNeverBlocksTheWindow) {
  engine->StopConnection();
  engine->Settings.SettingsLine = "baud=115200 parity=N data=8 stop=1 xon=on";
  engine->StartConnection();
  // 0x13 is the XOFF character. With flow control on, the terminal layer holds all output back
  // after it, so even five typed bytes wait as a large file would.
  pty.Send("\x13");
  pty.SendAndSettle("m");  // behind the XOFF: once it is there, the XOFF was seen
  Form1->Show();
  tickStep = 100;
  Form1->Edit1->SetText("hello");
  SendAndWatch([] {
    QTest::mouseClick(Form1->Button2->Widget(), Qt::LeftButton);
    return true;
  });
  EXPECT_EQ(engine->ConnectionState.LastError, 995);
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  EXPECT_EQ(Form1->Edit1->Text(), "hello");
  EXPECT_EQ(Form1->Memo2->Lines().Count(), 0);
  EXPECT_EQ(PaneLines(Form1->Memo1), (Lines{"m"})) << "received while the line was held";
  // The held line must not slip out after the stop either; it is still in the edit line for
  // another try.
  EXPECT_EQ(pty.Receive(1, 50), "");
}

TEST_F(TransmitTest, DeviceThatEchoesGetsTheFileAndTheCaptureHoldsTheEcho) {
  engine->StopConnection();
  engine->Settings.WriteAllReceived = true;
  engine->StartConnection();
  constexpr std::size_t kSize = 256u << 10;  // every echoed byte is read and pumped alone
  const std::string file = Pattern(kSize);
  WriteFileBytes("fw.bin", file);
  std::atomic<bool> echoing{true};
  std::thread device([&] {
    // Sends back what it gets, waiting while the program's side is full.
    std::string pending;
    char buffer[4096];
    while (echoing) {
      const ssize_t n = read(pty.masterFd(), buffer, sizeof buffer);
      if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
      const ssize_t put =
          pending.empty() ? 0 : write(pty.masterFd(), pending.data(), pending.size());
      // A write may take only part of the bytes, so just that part is dropped and the rest is
      // offered again in the next round, in order.
      if (put > 0) pending.erase(0, static_cast<std::size_t>(put));
      if (n <= 0 && put <= 0) {
        // Asks for room to write only while something is pending. An idle terminal is nearly
        // always writable, so asking every time would make the poll return at once and the loop
        // spin.
        pollfd wait{pty.masterFd(), static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)),
                    0};
        poll(&wait, 1, 1);
      }
    }
  });
  Form1->Edit1->SetText("*fw.bin");
  engine->SendLine();
  FinishSend();
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  // The send can be over while echoed bytes are still on their way. Timer1 is not relied on, so
  // they are pumped by hand, with a limit on the rounds in case some do not come.
  for (int ticks = 0; ticks < 100000 && engine->ConnectionState.TotalReceived < kSize; ++ticks)
    Tick();
  echoing = false;
  device.join();
  EXPECT_EQ(engine->ConnectionState.TotalReceived, kSize);
  EXPECT_TRUE(testing_support::ReadFileBytes("IO/RECEIVED.DAT") == file);
}

TEST_F(TransmitTest, FileThatShrinksWhileItIsSentEndsTheSendWithAnErrorBox) {
  constexpr std::size_t kSize = 1u << 20;
  const std::string file = Pattern(kSize);
  WriteFileBytes("fw.bin", file);
  tickStep = 100;
  // The device reads nothing until `draining` is set, which holds the send up in the middle of the
  // file. `sendEnded` lets the thread leave its loop, after which it takes what is still waiting.
  std::atomic<bool> draining{false}, sendEnded{false};
  std::string drained;
  std::thread device([&] {
    while (!sendEnded) {
      if (draining) drained += pty.ReceiveWaiting();
      pollfd wait{pty.masterFd(), POLLIN, 0};
      poll(&wait, 1, 1);
    }
    drained += pty.ReceiveWaiting();
  });
  Form1->Edit1->SetText("*fw.bin");
  SendAndWatch([&] {
    // Cut while the send is held up and before the device reads on, so the send must still come to
    // a part of the file that is gone.
    EXPECT_EQ(truncate("fw.bin", 100000), 0);
    draining = true;
    return true;
  });
  sendEnded = true;
  device.join();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Read beyond end of file.");
  EXPECT_EQ(Form1->Label2->Caption(), "send error 100") << "part of it was out: the send failed";
  EXPECT_EQ(engine->ConnectionState.LastError, 100);
  EXPECT_FALSE(engine->ConnectionState.Sending);
  EXPECT_EQ(Form1->Memo2->Lines().Count(), 0);
  EXPECT_EQ(Form1->Edit1->Text(), "*fw.bin");
  EXPECT_LT(drained.size(), kSize);
  // `file` keeps the contents from before the cut, so whatever went out can be compared with it,
  // including bytes read before the file shrank.
  EXPECT_TRUE(drained == file.substr(0, drained.size()));
}

}  // namespace
