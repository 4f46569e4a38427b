// The program run from a shell with --script and --exit-after-script: it starts the port, runs
// the script against a device the test plays on a pseudo-terminal, closes, and its exit status
// is the script's. The program runs on Qt's offscreen platform, in a temporary folder, with its
// options file there too.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::MakeSymlink;
using testing_support::PseudoTerminal;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// A device that answers what the program wrote so far, or says nothing.
using Device = std::function<std::string(const std::string& heard)>;

class ScriptRun : public testing::Test {
 protected:
  // Runs the program with `script` as t.lua; plays `device` until the program has ended and
  // returns its exit status (-1 when it was killed after `mostPolls` quiet polls of 100 ms, a
  // guard against a hang, never the verdict of a passing run).
  int RunProgram(const std::string& script, const Device& device, std::string& heard) {
    WriteFileBytes("t.lua", script);
    const pid_t child = fork();
    if (child == 0) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
      setenv("HOME", folder.path().c_str(), 1);
      execl(VOVAREDU_PROGRAM, VOVAREDU_PROGRAM, "COM1", "--line-end=cr", "--script=t.lua",
            "--exit-after-script", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    for (int polls = 0; polls < kMostPolls; ++polls) {
      if (waitpid(child, &status, WNOHANG) == child) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      pollfd fd{pty.masterFd(), POLLIN, 0};
      if (poll(&fd, 1, 100) > 0) {
        const std::string got = pty.ReceiveWaiting();
        heard += got;
        if (!got.empty()) {
          const std::string answer = device(heard);
          if (!answer.empty()) pty.Send(answer);
        }
      }
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
  }

  void SetUp() override { MakeSymlink(pty.slavePath(), folder / "COM1"); }

  static constexpr int kMostPolls = 300;
  TempFolder folder;
  PseudoTerminal pty;
};

TEST_F(ScriptRun, TheExitStatusIsTheScriptsOwn) {
  const struct {
    const char* name;
    const char* script;
    int status;
  } rows[] = {
      {"an end without exit", "send('x')", 0},
      {"exit with a code", "send('x') exit(5)", 5},
      {"an expect that timed out", "send('x') expect('never', 200)", 2},
      {"a Lua error", "send('x') nosuch()", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string heard;
    EXPECT_EQ(RunProgram(
                  row.script, [](const std::string&) { return std::string(); }, heard),
              row.status);
    EXPECT_EQ(heard, "x") << "the script ran against the device";
  }
}

TEST_F(ScriptRun, AScriptLogsInToABoardAndChecksItsReplyWithoutAHuman) {
  const char* script = R"(
sendline("")
expect_plain("login:")
sendline("root")
expect_plain("Password:")
sendline("secret")
expect("# $")
sendline("cat /etc/hostname")
local _, name = expect("\n([%w-]+)\r\n")
if name ~= "board-7" then exit(3) end
)";
  // The board: a boot log and a login dialogue, answering each line it hears.
  const Device board = [](const std::string& heard) -> std::string {
    if (heard == "\r") return "U-Boot 2023.01\r\nStarting kernel ...\r\n\r\nboard-7 login: ";
    if (heard.ends_with("root\r")) return "Password: ";
    if (heard.ends_with("secret\r")) return "\r\nroot@board-7:~# ";
    if (heard.ends_with("cat /etc/hostname\r")) {
      return "cat /etc/hostname\r\nboard-7\r\nroot@board-7:~# ";
    }
    return {};
  };
  std::string heard;
  EXPECT_EQ(RunProgram(script, board, heard), 0);
  EXPECT_EQ(heard, "\rroot\rsecret\rcat /etc/hostname\r");
}

TEST_F(ScriptRun, AMissingScriptFailsTheRun) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    execl(VOVAREDU_PROGRAM, VOVAREDU_PROGRAM, "COM1", "--script=missing.lua", "--exit-after-script",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
