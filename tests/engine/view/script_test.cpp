// Scripts driving a device played on a pseudo-terminal, against a fake view and an injected
// clock: the dialogue of a board that boots and asks for a login, time-outs, errors with their
// line, and the ways a script is stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/automation.h"
#include "engine/terminal.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fake_uart_lines.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::EngineTest;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// A script runs inside Run until its first wait. From there the device's bytes, given by Say, or
// the clock, through Script().Tick(), carry it on to its next wait or its end, so a test can check
// after each step what was sent and whether the script still runs.
class EngineScript : public EngineTest {
 protected:
  ScriptHost& Script() { return engine->Automate().Script(); }
  // Writes `text` as t.lua in the test's folder and runs it.
  bool Run(const std::string& text) {
    WriteFileBytes("t.lua", text);
    return engine->Automate().RunScript(folder / "t.lua");
  }
  // The device says `bytes`; the engine reads them at its next tick.
  void Say(const std::string& bytes) {
    pty.SendAndSettle(bytes);
    Tick();
  }
  // The script timer ticks every 10 ms of the clock until the script ends (at most `ms`).
  void TickScriptFor(std::uint32_t ms) {
    // A script that waits longer than `ms` is left running, and the caller has to check for that.
    // The clock moves before the tick, so a wait of 100 ms ends in the tenth round.
    for (std::uint32_t passed = 0; passed < ms && Script().Running(); passed += 10) {
      tick += 10;
      Script().Tick();
    }
  }
};

TEST_F(EngineScript, ALoginDialogueRunsToItsEndWithEveryByteCapturedAndShown) {
  // sendline adds this character, which makes "root" five bytes on the wire, while the sent lines
  // in the view show the text without it.
  engine->Settings.TerminalChar = "\r";
  engine->UserOptions.TextLog = folder / "log.txt";
  Start();
  // The prompts that end in $ must stand at the end of what was received, so a "# " in the middle
  // of the output does not match. expect returns the whole match first and its captures after it,
  // hence the two locals.
  ASSERT_TRUE(Run(R"(
expect_plain("login:")
sendline("root")
expect("Password: ?$")
sendline("secret")
expect("# $")
sendline("uname -r")
local line, version = expect("\n(%d+%.%d+[%w.-]*)\r")
log("kernel " .. version)
expect("# $")
exit(0)
)"));
  EXPECT_TRUE(view.scriptTimer);
  const std::vector<std::string> device = {
      "U-Boot 2023.01\r\nStarting kernel ...\r\n[    0.000000] Booting Linux\r\n",
      "\r\nboard login: ",
      "Password: ",
      "\r\nroot@board:~# ",
      "uname -r\r\n6.1.0-21-arm64\r\nroot@board:~# ",
  };
  Say(device[0]);
  EXPECT_EQ(pty.ReceiveWaiting(), "") << "no answer before the prompt";
  Say(device[1]);
  EXPECT_EQ(pty.Receive(5), "root\r");
  Say(device[2]);
  EXPECT_EQ(pty.Receive(7), "secret\r");
  Say(device[3]);
  EXPECT_EQ(pty.Receive(9), "uname -r\r");
  EXPECT_TRUE(Script().Running());
  // The echo, the version and the next prompt come in one block. The capture takes
  // "6.1.0-21-arm64" between its LF and CR, and the last expect finds the prompt in the bytes that
  // remain, so the script ends within this one call.
  Say(device[4]);
  EXPECT_FALSE(Script().Running());
  EXPECT_EQ(Script().ExitStatus(), 0);
  EXPECT_EQ(view.action, "script t.lua ended");
  std::string all;
  for (const std::string& part : device) all += part;
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), all) << "every byte captured";
  EXPECT_NE(std::find(view.received.lines.begin(), view.received.lines.end(), "6.1.0-21-arm64"),
            view.received.lines.end())
      << "and shown";
  EXPECT_EQ(view.sent.lines, (std::vector<std::string>{"root", "secret", "uname -r"}));
  const std::string log = ReadFileBytes("log.txt");
  EXPECT_NE(log.find("-- kernel 6.1.0-21-arm64\n"), std::string::npos) << log;
  EXPECT_NE(log.find("-- script t.lua ended\n"), std::string::npos) << log;
  // The end was reached while bytes were read, not in a script tick, so it takes one more tick to
  // turn the timer off.
  Script().Tick();
  EXPECT_FALSE(view.scriptTimer) << "the timer stops once the end was seen";
}

TEST_F(EngineScript, AMatchUsesUpTheBytesBeforeItSoTheNextExpectWaitsForNewOnes) {
  Start();
  ASSERT_TRUE(Run(R"(
expect_plain("OK")
send("1")
expect_plain("OK")
send("2")
)"));
  Say("OK OK");  // both in one block: the second expect finds the second OK
  EXPECT_EQ(pty.Receive(2), "12");
  EXPECT_EQ(Script().ExitStatus(), 0);
  // A new script, this time with the two OKs coming apart: the first one alone must not satisfy
  // both expects.
  ASSERT_TRUE(Run("expect_plain('OK') send('1') expect_plain('OK') send('2')"));
  Say("OK");
  EXPECT_EQ(pty.Receive(1), "1");
  TickScriptFor(100);
  EXPECT_EQ(pty.ReceiveWaiting(), "") << "the OK matched once only";
  // The "O" matches nothing yet and has to be kept, so that the "K" of the next read completes it.
  Say("..O");
  Say("K");  // a match cut across two reads
  EXPECT_EQ(pty.Receive(1), "2");
}

TEST_F(EngineScript, ReadAndSleepWaitForTheDeviceAndTheClock) {
  Start();
  ASSERT_TRUE(Run(R"(
sleep(200)
send("a")
local got = read(1000)
send("[" .. got .. "]")
send(tostring(read(300)))
)"));
  // sleep(200) is tried at 190 ms and then at exactly 200 ms, where it ends.
  tick += 190;
  Script().Tick();
  EXPECT_EQ(pty.ReceiveWaiting(), "") << "still asleep";
  tick += 10;
  Script().Tick();
  EXPECT_EQ(pty.Receive(1), "a");
  // read returns as soon as bytes are there; it does not use up its 1000 ms.
  Say("xyz");
  EXPECT_EQ(pty.Receive(5), "[xyz]");
  // With no bytes, read(300) still waits at 299 ms and gives nil at 300 ms, which tostring turns
  // into the three letters received.
  tick += 299;
  Script().Tick();
  EXPECT_TRUE(Script().Running());
  tick += 1;
  Script().Tick();
  EXPECT_EQ(pty.Receive(3), "nil");
  EXPECT_EQ(Script().ExitStatus(), 0);
}

// How a script ends, and the status --exit-after-script hands to the shell.
TEST_F(EngineScript, EachEndLeavesItsStatusAndIsTold) {
  struct Row {
    const char* name;
    const char* script;
    int status;
    const char* told;
  };
  // The status is 0 for a plain end, 1 for an error, 2 when the last expect timed out unhandled,
  // and otherwise the code given to exit. The time-out is remembered until a later expect matches
  // or exit gives a code, so the r:upper() row ends in an error and still gives 2.
  const Row rows[] = {
      {"an end without exit succeeds", "send('x')", 0, "script t.lua ended"},
      {"exit gives its code", "send('x')\nexit(7)\nsend('never')", 7,
       "script t.lua ended with exit code 7"},
      {"an expect that timed out and was not handled gives 2", "expect('never', 500)", 2,
       "script t.lua ended after an expect timed out"},
      {"a timed-out expect that is handled gives what the script says",
       "if not expect('never', 500) then exit(4) end", 4, "script t.lua ended with exit code 4"},
      {"a later expect that matches clears the time-out",
       "expect('never', 100)\nsend('ping')\nexpect('pong', 500)", 0, "script t.lua ended"},
      {"an error is told with its line", "local a = 1\nlocal b\nb()", 1,
       "script error at t.lua:3: attempt to call a nil value (local 'b')"},
      {"an error after an unhandled time-out gives 2", "local r = expect('never', 100)\nr:upper()",
       2, "script error at t.lua:2: attempt to index a nil value (local 'r')"},
      {"an error raised by the script", "\n\nerror('no reply')", 1,
       "script error at t.lua:3: no reply"},
      {"os.execute is not there", "os.execute('true')", 1,
       "script error at t.lua:1: attempt to call a nil value (field 'execute')"},
      {"os.exit ends the script and not the program", "os.exit(3)\nsend('never')", 3,
       "script t.lua ended with exit code 3"},
      {"io.popen is not there", "io.popen('ls')", 1,
       "script error at t.lua:1: attempt to call a nil value (field 'popen')"},
      {"a binary chunk is not loaded",
       "local f, why = load(string.dump(function() end))\nassert(f == nil)\nerror(why, 0)", 1,
       "script error at attempt to load a binary chunk (mode is 't')"},
      {"a waiting call inside a coroutine of the script's own is refused",
       "coroutine.wrap(function() sleep(10) end)()", 1,
       "script error at t.lua:1: t.lua:1: sleep waits for the device: call it from the script, "
       "not a coroutine of its own"},  // coroutine.wrap adds the place once more
      {"bad hex is an error at its call", "\nsend_hex('02 4')", 1,
       "script error at t.lua:2: send_hex: at 4: a byte needs two hex digits"},
      {"a malformed pattern is an error at its expect", "expect('%')", 1,
       "script error at t.lua:1: expect: malformed pattern (ends with '%')"},
  };
  Start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The result is not checked, because many rows end within this call; the status and the
    // message below judge them all.
    Run(row.script);
    if (Script().Running()) {
      // In the ping row this comes while the script still waits for "never". The time-out at 100
      // ms does not use up the bytes, so the expect for "pong" that follows finds them and clears
      // the time-out.
      Say("pong");
      // Longer than the longest wait in the table, 500 ms, so a row still running afterwards has
      // failed.
      TickScriptFor(2000);
    }
    EXPECT_FALSE(Script().Running());
    EXPECT_EQ(Script().ExitStatus(), row.status);
    EXPECT_EQ(view.action, row.told);
    // Some rows send bytes before they end; they are taken here so that they do not pile up on the
    // pseudo-terminal.
    pty.ReceiveWaiting();
  }
}

TEST_F(EngineScript, AScriptThatDoesNotCompileIsToldWithItsLineAndNotRun) {
  Start();
  // The error is on the second line, yet the send on the first does not happen either: the whole
  // text is compiled before any of it runs.
  EXPECT_FALSE(Run("send('a')\nx = = 1"));
  EXPECT_EQ(view.action, "script error at t.lua:2: unexpected symbol near '='");
  EXPECT_EQ(Script().ExitStatus(), 1);
  EXPECT_EQ(pty.ReceiveWaiting(), "");
  EXPECT_FALSE(view.scriptTimer);
}

TEST_F(EngineScript, NoScriptRunsWithoutAConnectionOrBesideAnother) {
  EXPECT_FALSE(Run("send('a')"));
  EXPECT_EQ(view.action, "script t.lua not run: start the connection first");
  Start();
  EXPECT_FALSE(engine->Automate().RunScript(folder / "missing.lua"));
  EXPECT_EQ(view.action, "script missing.lua not read: File not found");
  // The clock does not move here, so this script is still asleep when the next one is tried.
  ASSERT_TRUE(Run("sleep(1000)"));
  EXPECT_FALSE(Run("send('a')"));
  EXPECT_EQ(view.action, "script t.lua is running; Esc stops it");
}

TEST_F(EngineScript, ABusyLoopYieldsToTheWindowAndEscStopsIt) {
  Start();
  // The loop has no end, so that Run comes back at all shows that the script was paused from
  // outside.
  ASSERT_TRUE(Run("local n = 0\nwhile true do n = n + 1 end"));
  EXPECT_TRUE(Script().Running()) << "the loop gave the window its turn";
  // Each tick gives the loop another turn and has to come back as well.
  Script().Tick();
  Script().Tick();
  EXPECT_TRUE(Script().Running());
  Script().Stop();  // Esc
  EXPECT_FALSE(Script().Running());
  EXPECT_EQ(Script().ExitStatus(), 1);
  EXPECT_EQ(view.action, "script t.lua stopped");
}

// Where the loop cannot give the window its turn, the clock ends it.
TEST_F(EngineScript, ABusyLoopThatCannotPauseEndsAfterItsTime) {
  struct Row {
    const char* name;
    const char* script;
  };
  // Lua cannot yield across a C function such as string.gsub, and a yield inside a coroutine goes
  // to the code that resumed it, not to the host. So neither loop can be paused and carried on at
  // a later tick.
  const Row rows[] = {
      {"inside a callback of the string library",
       "string.gsub('x', '.', function() while true do end end)"},
      {"inside a coroutine of the script's own",
       "coroutine.wrap(function() while true do end end)()"},
  };
  Start();
  // Without this the injected clock would stand still while the loop runs, its limit would never
  // be reached and Run would not return.
  tickStep = 1;  // every reading of the clock moves it on by 1 ms
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Run(row.script);
    EXPECT_FALSE(Script().Running());
    EXPECT_EQ(Script().ExitStatus(), 1);
    EXPECT_NE(view.action.find("the script ran 1000 ms without waiting"), std::string::npos)
        << view.action;
  }
}

TEST_F(EngineScript, StopAndThePortGoingAwayEndTheScriptAtItsNextStep) {
  Start();
  ASSERT_TRUE(Run("expect('never')"));
  engine->StopConnection();
  // Stopping the connection does not end the script by itself; the script notices at its next
  // tick.
  Script().Tick();
  EXPECT_FALSE(Script().Running());
  EXPECT_EQ(view.action, "script t.lua stopped: the connection stopped");

  Start();
  ASSERT_TRUE(Run("expect('never')"));
  pty.HangUp();
  // The engine's tick has to come first: it finds the port gone, and the script's tick then reads
  // that as the reason for its end.
  Tick();
  Script().Tick();
  EXPECT_FALSE(Script().Running());
  EXPECT_EQ(view.action, "script t.lua stopped: the port went away");
  EXPECT_EQ(Script().ExitStatus(), 1);
}

TEST_F(EngineScript, AScriptSendsAfterAFileSendUnderWay) {
  // 307200 bytes are too many to go out at once, so the file is still being sent when the script
  // starts.
  WriteFileBytes("big.bin", std::string(300 * 1024, 'f'));
  Start();
  view.edit = "*big.bin";
  engine->SendLine();
  ASSERT_TRUE(engine->ConnectionState.Sending);
  ASSERT_TRUE(Run("send('after')"));
  EXPECT_TRUE(Script().Running()) << "waits for the file";
  std::string out;
  // Reading makes room on the pseudo-terminal, the engine's tick sends more of the file, and the
  // script's tick looks whether its turn has come. The count of rounds keeps a send that stalls
  // from hanging the test.
  for (int i = 0; i < 10000 && out.size() < 300 * 1024 + 5; ++i) {
    out += pty.ReceiveWaiting();
    Tick();
    Script().Tick();
  }
  // Asks only for what is still to come of the 307205 bytes.
  out += pty.Receive(300 * 1024 + 5 - out.size());
  // The script's bytes follow the last byte of the file and are not mixed into it.
  EXPECT_EQ(out.substr(300 * 1024), "after");
  EXPECT_EQ(Script().ExitStatus(), 0);
}

TEST_F(EngineScript, TheModemLinesOfAPortWithoutThemAreRefusedAndLinesIsNil) {
  Start();
  // All three calls come back with a value instead of raising an error, so a script can test for a
  // port without these lines.
  ASSERT_TRUE(
      Run("send(tostring(dtr(false)) .. ' ' .. tostring(lines()) .. ' ' .. "
          "tostring(brk()))"));
  EXPECT_EQ(pty.Receive(15), "false nil false");
}

// The break requests the port got, in order: 's' set, 'c' cleared.
std::string BreakRequests(const testing_support::FakeUartLines& uart) {
  std::string seen;
  for (const unsigned long request : uart.requests) {
    if (request == TIOCSBRK) seen += 's';
    if (request == TIOCCBRK) seen += 'c';
  }
  return seen;
}

// brk holds the line through the script timer: the script waits, the receive loop does not.
TEST_F(EngineScript, BrkHoldsTheBreakForItsTimeAndTheScriptGoesOnAfter) {
  testing_support::FakeUartLines uart;
  uart.Install();
  const struct {
    const char* call;
    // The bare call holds for its default of 250 ms; 1 and 10000 are the shortest and longest
    // times allowed.
    std::uint32_t ms;
  } rows[] = {{"brk()", 250}, {"brk(1)", 1}, {"brk(700)", 700}, {"brk(10000)", 10000}};
  Start();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    // Each row then sees its own requests only, "s" while the break is held and "sc" after it.
    uart.requests.clear();
    // The "<" shows that the script came as far as the break; what brk returns is sent only once
    // the script goes on.
    ASSERT_TRUE(Run(std::string("send('<') local took = ") + row.call + " send(tostring(took))"));
    EXPECT_EQ(pty.Receive(1), "<");
    EXPECT_EQ(BreakRequests(uart), "s");
    EXPECT_TRUE(uart.breakOn);
    Say(std::string("during ") + row.call + "\r\n");
    EXPECT_NE(std::find(view.received.lines.begin(), view.received.lines.end(),
                        std::string("during ") + row.call),
              view.received.lines.end())
        << "the receive loop goes on meanwhile";
    // For brk(1) this adds nothing, so a tick at an unmoved clock must not end the break either.
    tick += row.ms - 1;
    Script().Tick();
    EXPECT_TRUE(uart.breakOn) << "held until its time";
    EXPECT_EQ(pty.ReceiveWaiting(), "");
    tick += 1;
    Script().Tick();
    EXPECT_FALSE(uart.breakOn);
    EXPECT_EQ(BreakRequests(uart), "sc");
    EXPECT_EQ(pty.Receive(4), "true") << "the script went on once the break ended";
    EXPECT_EQ(Script().ExitStatus(), 0);
  }
}

TEST_F(EngineScript, ABreakOutOfBoundsIsAnErrorAtItsLineAndEscEndsABreakUnderWay) {
  testing_support::FakeUartLines uart;
  uart.Install();
  Start();
  // 0 and 10001 lie just outside the range at either end.
  for (const char* call : {"brk(0)", "brk(10001)", "brk(-250)"}) {
    SCOPED_TRACE(call);
    Run(std::string("send('x')\n") + call);
    EXPECT_EQ(Script().ExitStatus(), 1);
    EXPECT_EQ(view.action,
              "script error at t.lua:2: bad argument #1 to 'brk' (a break of 1 to 10000 ms)");
    // Takes the "x" sent on the script's first line, which ran before the error on its second.
    pty.ReceiveWaiting();
  }
  // The requests are not cleared between the calls, so this covers all three of them.
  EXPECT_EQ(BreakRequests(uart), "") << "no break for a refused time";

  ASSERT_TRUE(Run("brk(5000) send('after')"));
  tick += 1000;
  Script().Tick();
  // 1000 of the 5000 ms have passed. The script will not go on to end its break, so the stop has
  // to clear the line itself.
  Script().Stop();  // Esc
  EXPECT_FALSE(uart.breakOn) << "the line is not left in break";
  EXPECT_EQ(BreakRequests(uart), "sc");
  EXPECT_EQ(Script().ExitStatus(), 1);
  EXPECT_EQ(pty.ReceiveWaiting(), "");
}

}  // namespace
