#pragma once
// Scripts in Lua 5.4 that drive the device: a script runs as a coroutine that the engine's
// events resume (received bytes through the tap, the script timer's ticks), so the window
// answers throughout and every byte still reaches the panes and the capture file. Nothing here
// waits: a call that waits (expect, read, sleep, a send while another runs) yields, and a later
// event resumes the script.
//
// The calls a script has, besides Lua's standard libraries (without os.execute, io.popen,
// package.loadlib and binary chunks; os.exit is exit):
//   send(text)                   the text's bytes; true when they went out
//   sendline(text)               the same followed by the line ending in force
//   send_hex("02 41 0D")         the bytes the hex pairs stand for
//   expect(pattern [, ms])       the text that matched the Lua pattern, then its captures, once
//                                received text matches; nil after ms (default 10 s)
//   expect_plain(text [, ms])    the same for a literal text
//   read([ms])                   what arrived (at once when something is unread), nil after ms
//   sleep(ms)
//   dtr(on), rts(on)             sets the line; true when the port took it
//   brk([ms])                    holds the line in break for ms (default 250, 1 to 10000), then
//                                ends it; true when the port took both
//   lines()                      {cts=, dsr=, dcd=, ri=} as last read, or nil without lines
//   log(text)                    a line in the text log and on the action line
//   exit([code])                 ends the script with `code` (default 0)
// Matching sees the bytes received since the script started or since the last match (the
// newest kScriptBufferBytes of them).
//
// Its end is told on the action line and in the text log, and leaves an exit status: the code
// given to exit(); else 2 when the last expect timed out; else 1 after an error or a stop; else
// 0. Esc, Stop and the port going away end the script at its next step; a script that computes
// without waiting is paused every kSliceInstructions instructions so the window's events (Esc)
// come through, and one that cannot be paused there (inside a call that cannot yield, or inside a
// coroutine of its own) is ended after kMostRunMs of TickCount.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/received_tap.h"

struct lua_State;
class Terminal;

// The script timer's pace (scheduler.h): a time-out or a sleep ends this late at most.
inline constexpr unsigned kScriptTickMs = 10;
inline constexpr std::uint32_t kDefaultExpectMs = 10000;
inline constexpr std::size_t kScriptBufferBytes = 256 * 1024;
inline constexpr int kSliceInstructions = 1000000;
inline constexpr std::uint32_t kMostRunMs = 1000;
inline constexpr std::uint32_t kMostScriptBreakMs = 10000;

// The exit statuses a script's end leaves, besides the code given to exit().
inline constexpr int kScriptSucceeded = 0;
inline constexpr int kScriptFailed = 1;  // an error, or stopped
inline constexpr int kScriptTimedOut = 2;

class ScriptHost final : public ReceivedBytesWatcher {
 public:
  explicit ScriptHost(Terminal& terminal);
  ~ScriptHost() override;
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // Starts the script in `path` on the running connection and runs it to its first wait. False,
  // told on the action line, when no connection runs, a script runs already, or the file cannot
  // be read or compiled (then the exit status is 1).
  bool Run(const std::string& path);
  // Ends the running script (Esc): told, exit status 1.
  void Stop();
  // A tick of the script timer: a time-out, a sleep or a pause that is due resumes the script; a
  // connection that stopped or lost its port ends it.
  void Tick();

  bool Running() const { return thread_ != nullptr; }
  // The exit status of the script that ended last; nullopt while none has ended.
  std::optional<int> ExitStatus() const { return exitStatus_; }
  // The file name of the script running or run last, without its folder.
  const std::string& Name() const { return name_; }

  void Received(std::string_view bytes, std::uint32_t tick) override;

 private:
  enum class Wait { None, Expect, Read, Sleep, Break, Send, Slice, Exit };

  void Resume();
  void End(int status, const std::string& told);
  bool ConnectionGone(std::string& why) const;
  static ScriptHost& Of(lua_State* L);
  static void CheckMainLine(lua_State* L, const char* call);
  static void Hook(lua_State* L, struct lua_Debug* ar);
  static int WaitBy(lua_State* L, int status, std::intptr_t context);
  static int LuaSend(lua_State* L);
  static int LuaSendLine(lua_State* L);
  static int LuaSendHex(lua_State* L);
  static int LuaExpect(lua_State* L);
  static int LuaExpectPlain(lua_State* L);
  static int LuaRead(lua_State* L);
  static int LuaSleep(lua_State* L);
  static int LuaDtr(lua_State* L);
  static int LuaRts(lua_State* L);
  static int LuaBreak(lua_State* L);
  static int LuaLines(lua_State* L);
  static int LuaLog(lua_State* L);
  static int LuaExit(lua_State* L);
  static int StartSend(lua_State* L, std::string bytes, std::string echo);
  static int WaitFor(lua_State* L, Wait wait, std::uint32_t ms);

  Terminal* terminal_;
  lua_State* state_ = nullptr;
  lua_State* thread_ = nullptr;  // the script's coroutine while it runs
  std::string name_;
  std::string received_;  // since the start or the last match
  Wait wait_ = Wait::None;
  std::uint32_t deadline_ = 0;
  bool timedOut_ = false;
  bool plain_ = false;  // the expect under way looks for a literal
  bool lastExpectTimedOut_ = false;
  bool resuming_ = false;
  bool stopAsked_ = false;
  int instructions_ = 0;  // since the last resume
  std::uint32_t resumedAt_ = 0;
  std::string pendingBytes_, pendingEcho_;  // a send waiting for the one under way
  int exitCode_ = 0;
  std::optional<int> exitStatus_;
};
