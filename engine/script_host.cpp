/*
 * Runs one Lua script at a time as a coroutine on the window's thread. A call that has to wait for
 * the device or the clock yields, and the script timer's tick or newly received bytes resume it,
 * so the window keeps working meanwhile. Run builds the interpreter and starts the coroutine,
 * Resume runs it to its next yield or its end, and End closes the interpreter and keeps the exit
 * status. Bytes from the port gather in one buffer, which expect and read consume from the front.
 */
#include "engine/script_host.h"

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <utility>

#include "engine/send_text.h"
#include "engine/terminal.h"
#include "platform/rtl/block_file.h"
#include "platform/rtl/errors.h"
#include "platform/win32/win32.h"

namespace {

// The hook counts instructions in steps of this many.
constexpr int kHookEvery = 10000;
// A script longer than this is refused rather than read.
constexpr std::int64_t kMostScriptBytes = 16 * 1024 * 1024;

// What a script cannot reach: no programs started, no native code loaded, no binary chunks (they
// can crash the interpreter); os.exit ends the script, not the program with the port open. The
// registry keeps the string library's find for the matching.
constexpr const char* kPrelude = R"lua(
os.execute = nil
io.popen = nil
os.exit = function(code) exit(code == true and 0 or code == false and 1 or code) end
package.loadlib = nil
package.cpath = ""
if package.searchers then package.searchers[3] = nil; package.searchers[4] = nil end
local load0, loadfile0 = load, loadfile
load = function(chunk, name, _, ...) return load0(chunk, name, "t", ...) end
loadfile = function(file, _, ...) return loadfile0(file, "t", ...) end
dofile = function(file)
  local f = assert(loadfile0(file, "t"))
  return f()
end
)lua";

// Run stores string.find under this key before the script is loaded, so a script that reassigns
// string.find leaves the matching of expect as it was.
constexpr const char* kFindKey = "vovaredu.find";

// Cuts after the last slash of either kind: "lab\boot.lua" gives "boot.lua", and a path without
// one comes back whole.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's text, or the code of the step that failed.
rtl::IoResult ReadWhole(const std::string& path, std::string& text) {
  // Each step runs only while `code` is 0, so the first failure is the one returned. The size is
  // checked before the text is given its memory.
  rtl::BlockFile file;
  rtl::IoResult code = file.OpenExisting(path, rtl::FileAccess::ReadOnly, rtl::kShareReadWrite);
  std::int64_t size = 0;
  if (code == 0) code = file.Size(size);
  if (code == 0 && size > kMostScriptBytes) code = 8;  // not enough memory
  if (code == 0) {
    text.resize(static_cast<std::size_t>(size));
    code = file.Read(text.data(), text.size());
  }
  if (file.IsOpen()) file.Close();
  return code;
}

// The signed difference keeps this right when the tick count wraps: with a deadline of 0x10 and a
// count of 0xFFFFFFF0 it is -32, not yet due; at 0x10 it is 0, due. It holds while the two are
// less than 2^31 ms apart.
bool Due(std::uint32_t deadline) {
  return static_cast<std::int32_t>(GetTickCount() - deadline) >= 0;
}

// An absent or nil argument gives the fallback; one out of range raises a Lua error. The upper
// bound keeps a deadline within the half of the tick range that Due takes for the future.
std::uint32_t TimeoutArg(lua_State* L, int index, std::uint32_t fallback) {
  const lua_Integer ms = luaL_optinteger(L, index, fallback);
  luaL_argcheck(L, ms >= 0 && ms <= 0x7fffffff, index, "a time in ms from 0 to 2^31 - 1");
  return static_cast<std::uint32_t>(ms);
}

}  // namespace

ScriptHost::ScriptHost(Terminal& terminal) : terminal_(&terminal) {}

ScriptHost::~ScriptHost() {
  // The terminal may be going too: only the interpreter is let go of here.
  if (state_ != nullptr) lua_close(state_);
}

// Run writes the host's pointer into the main state's extra space. Lua copies that space into each
// new thread, so this also works from a coroutine the script made.
ScriptHost& ScriptHost::Of(lua_State* L) {
  return **static_cast<ScriptHost**>(lua_getextraspace(L));
}

// Sets `why` only when it returns true. A connection still running but waiting for its port to
// come back counts as gone, so a script does not live through a reconnect.
bool ScriptHost::ConnectionGone(std::string& why) const {
  const TConnectionState& c = terminal_->ConnectionState;
  if (!c.Running) {
    why = "the connection stopped";
  } else if (c.WaitingForPort || !c.PortStream.IsOpen()) {
    why = "the port went away";
  } else {
    return false;
  }
  return true;
}

// Returns true once the script was started, even if it has already ended by then. A refusal
// because another script runs comes before name_ and exitStatus_ are touched, so the running one
// keeps its own.
bool ScriptHost::Run(const std::string& path) {
  MainView& view = terminal_->View();
  if (Running()) {
    view.ShowAction("script " + name_ + " is running; Esc stops it");
    return false;
  }
  name_ = BaseName(path);
  std::string why;
  if (ConnectionGone(why)) {
    exitStatus_ = kScriptFailed;
    view.ShowAction("script " + name_ + " not run: start the connection first");
    return false;
  }
  std::string text;
  if (const rtl::IoResult code = ReadWhole(path, text); code != 0) {
    exitStatus_ = kScriptFailed;
    view.ShowAction("script " + name_ + " not read: " + rtl::IoErrorMessage(code));
    return false;
  }
  state_ = luaL_newstate();
  *static_cast<ScriptHost**>(lua_getextraspace(state_)) = this;
  // The libraries come first: the prelude edits the tables they create.
  luaL_openlibs(state_);
  luaL_dostring(state_, kPrelude);
  lua_getglobal(state_, "string");
  lua_getfield(state_, -1, "find");
  lua_setfield(state_, LUA_REGISTRYINDEX, kFindKey);
  lua_pop(state_, 1);
  static constexpr luaL_Reg kCalls[] = {
      {"send", LuaSend},
      {"sendline", LuaSendLine},
      {"send_hex", LuaSendHex},
      {"expect", LuaExpect},
      {"expect_plain", LuaExpectPlain},
      {"read", LuaRead},
      {"sleep", LuaSleep},
      {"dtr", LuaDtr},
      {"rts", LuaRts},
      {"brk", LuaBreak},
      {"lines", LuaLines},
      {"log", LuaLog},
      {"exit", LuaExit},
      {nullptr, nullptr},
  };
  // The calls become globals. The prelude's os.exit looks up `exit` only when it is called, so
  // registering it after the prelude is early enough.
  lua_pushglobaltable(state_);
  luaL_setfuncs(state_, kCalls, 0);
  lua_pop(state_, 1);
  // The "@" tells Lua the name is a file's, so messages begin like "boot.lua:12:".
  const std::string chunkName = "@" + name_;
  if (luaL_loadbufferx(state_, text.data(), text.size(), chunkName.c_str(), "t") != LUA_OK) {
    // Copied out, since closing the state frees Lua's own string.
    const std::string message = lua_tostring(state_, -1);
    lua_close(state_);
    state_ = nullptr;
    exitStatus_ = kScriptFailed;
    view.ShowAction("script error at " + message);
    terminal_->LogNote("script error at " + message);
    return false;
  }
  // The new thread lands above the compiled chunk; the rotation swaps the two, and the chunk on
  // top is then moved to the thread as the function to start.
  thread_ = lua_newthread(state_);
  lua_rotate(state_, -2, 1);  // the thread stays on the main stack: kept from the collector
  lua_xmove(state_, thread_, 1);
  // Set before the script runs, so coroutines it creates inherit the hook.
  lua_sethook(thread_, Hook, LUA_MASKCOUNT, kHookEvery);
  received_.clear();
  wait_ = Wait::None;
  lastExpectTimedOut_ = stopAsked_ = false;
  exitCode_ = 0;
  exitStatus_.reset();
  // The watch and the timer start before the first Resume, because a short script may end inside
  // it, and End must find the watch there to remove.
  terminal_->WatchReceived(*this);
  terminal_->Schedule().SetScriptTimer(true);
  view.ShowAction("script " + name_ + " running");
  Resume();
  return true;
}

void ScriptHost::Stop() {
  if (!Running()) return;
  // The interpreter is on the call stack here and cannot be closed under itself. The flag is seen
  // by Hook, or by Resume when the coroutine comes back.
  if (resuming_) {
    stopAsked_ = true;
    return;
  }
  End(kScriptFailed, "script " + name_ + " stopped");
}

void ScriptHost::Tick() {
  if (!Running()) {
    terminal_->Schedule().SetScriptTimer(false);
    return;
  }
  std::string why;
  // Tested before the wait, so a script waiting for a lost device ends at once rather than at its
  // timeout.
  if (ConnectionGone(why)) {
    End(kScriptFailed, "script " + name_ + " stopped: " + why);
    return;
  }
  // Resumes only when the wait may be over. Reaching the deadline just sets timedOut_; WaitBy
  // decides what that means for the call.
  switch (wait_) {
    case Wait::Expect:
    case Wait::Read:
    case Wait::Sleep:
    case Wait::Break:
      if (!Due(deadline_)) return;
      timedOut_ = true;
      break;
    case Wait::Send:
      if (terminal_->ConnectionState.Sending) return;
      break;
    case Wait::Slice: break;
    case Wait::None:
    case Wait::Exit: return;
  }
  Resume();
}

void ScriptHost::Received(std::string_view bytes, std::uint32_t) {
  received_.append(bytes);
  // Past its cap, the oldest bytes go: a match needs what came lately.
  if (received_.size() > kScriptBufferBytes) {
    received_.erase(0, received_.size() - kScriptBufferBytes);
  }
  // Bytes that arrive while the script itself runs are only stored: a nested resume is not
  // possible, and the next expect or read looks in the buffer before it yields.
  if (!resuming_ && (wait_ == Wait::Expect || wait_ == Wait::Read)) Resume();
}

void ScriptHost::Resume() {
  resuming_ = true;
  instructions_ = 0;
  resumedAt_ = GetTickCount();
  // Cleared so that after the run it tells why the coroutine yielded; WaitBy, Hook and LuaExit set
  // it just before they yield.
  wait_ = Wait::None;
  int results = 0;
  const int status = lua_resume(thread_, nullptr, 0, &results);
  resuming_ = false;
  if (status == LUA_YIELD) {
    lua_pop(thread_, results);
    // Looked at before stopAsked_, so a script that reached its own exit keeps the code it gave.
    if (wait_ == Wait::Exit) {
      End(exitCode_, exitCode_ == 0 ? "script " + name_ + " ended"
                                    : "script " + name_ + " ended with exit code " +
                                          std::to_string(exitCode_));
    } else if (stopAsked_) {
      End(kScriptFailed, "script " + name_ + " stopped");
    }
    return;
  }
  if (stopAsked_) {
    End(kScriptFailed, "script " + name_ + " stopped");
  } else if (status == LUA_OK) {
    // A script that runs to its end still reports a timeout if its last expect timed out; a later
    // expect that matches clears this.
    End(lastExpectTimedOut_ ? kScriptTimedOut : kScriptSucceeded,
        lastExpectTimedOut_ ? "script " + name_ + " ended after an expect timed out"
                            : "script " + name_ + " ended");
  } else {
    const char* message = lua_tostring(thread_, -1);
    // An error after a timed-out expect counts as the timeout: assert(expect("OK")) raises on the
    // nil and ends with kScriptTimedOut.
    End(lastExpectTimedOut_ ? kScriptTimedOut : kScriptFailed,
        std::string("script error at ") +
            (message != nullptr ? message : name_ + ": an error object that is no text"));
  }
}

void ScriptHost::End(int status, const std::string& told) {
  // A script stopped while it holds a break leaves no break behind.
  if (wait_ == Wait::Break) terminal_->EndBreak();
  terminal_->StopWatchingReceived(*this);
  // This frees the coroutine too, which belongs to the state, so both pointers are cleared
  // together.
  lua_close(state_);
  state_ = thread_ = nullptr;
  exitStatus_ = status;
  wait_ = Wait::None;
  stopAsked_ = false;
  received_.clear();
  pendingBytes_.clear();
  pendingEcho_.clear();
  // The timer ticks once more to see the script gone (the window closes then when asked to).
  terminal_->View().ShowAction(told);
  terminal_->LogNote(told);
}

// A yield from the script's own coroutine would go back to the script's coroutine.resume, not to
// Resume here. The second check catches calls Lua cannot suspend, such as a comparison function
// inside table.sort. Either way a Lua error leaves the calling function.
void ScriptHost::CheckMainLine(lua_State* L, const char* call) {
  if (L != Of(L).thread_) {
    luaL_error(L, "%s waits for the device: call it from the script, not a coroutine of its own",
               call);
  }
  if (!lua_isyieldable(L)) luaL_error(L, "%s cannot wait inside this call", call);
}

void ScriptHost::Hook(lua_State* L, lua_Debug*) {
  ScriptHost& host = Of(L);
  host.instructions_ += kHookEvery;
  // On the script's own thread a long computation is cut into slices: it yields here, and the next
  // tick carries on from the same instruction. A stop asked for yields the same way, and Resume
  // then ends the script.
  if (L == host.thread_ && lua_isyieldable(L)) {
    if (host.stopAsked_ || host.instructions_ >= kSliceInstructions) {
      host.wait_ = Wait::Slice;
      lua_yield(L, 0);
    }
    return;
  }
  // Where no yield is possible, an error is the only way to get control back to the window.
  if (host.stopAsked_ || GetTickCount() - host.resumedAt_ >= kMostRunMs) {
    luaL_error(L, "the script ran %d ms without waiting", static_cast<int>(kMostRunMs));
  }
}

// Calls the wait's step directly first, so a wait already satisfied, such as a match in the
// buffer, returns without yielding. Wait::Send does not look at the deadline.
int ScriptHost::WaitFor(lua_State* L, Wait wait, std::uint32_t ms) {
  ScriptHost& host = Of(L);
  host.deadline_ = GetTickCount() + ms;
  host.timedOut_ = false;
  return WaitBy(L, LUA_OK, static_cast<std::intptr_t>(wait));
}

// Each wait's step: the results when it is over, else a yield that the next event resumes
// here. The call's arguments stay on the stack meanwhile.
int ScriptHost::WaitBy(lua_State* L, int, std::intptr_t context) {
  ScriptHost& host = Of(L);
  const auto wait = static_cast<Wait>(context);
  switch (wait) {
    case Wait::Expect: {
      // The results of find begin above this index; for expect it is 1, the pattern alone.
      const int base = lua_gettop(L);
      lua_getfield(L, LUA_REGISTRYINDEX, kFindKey);
      lua_pushlstring(L, host.received_.data(), host.received_.size());
      lua_pushvalue(L, 1);
      lua_pushinteger(L, 1);
      lua_pushboolean(L, host.plain_);
      if (lua_pcall(L, 4, LUA_MULTRET, 0) != LUA_OK) {
        return luaL_error(L, "expect: %s", lua_tostring(L, -1));
      }
      if (!lua_isnil(L, base + 1)) {
        // With "ok 12 Vx" received and the pattern "(%d+) V", find gives 4, 7 and "12". The
        // matched text "12 V" replaces the 7, the 4 is removed, and the script gets "12 V" and
        // "12". An empty match has last = first - 1, so its length is 0.
        const auto first = static_cast<std::size_t>(lua_tointeger(L, base + 1));
        const auto last = static_cast<std::size_t>(lua_tointeger(L, base + 2));
        const int found = lua_gettop(L) - base;
        lua_pushlstring(L, host.received_.data() + first - 1, last + 1 - first);
        lua_replace(L, base + 2);
        lua_remove(L, base + 1);
        // Everything up to the match's end goes, the bytes before it too, so the next expect
        // starts right behind it: "x" in the example.
        host.received_.erase(0, last);
        host.lastExpectTimedOut_ = false;
        return found - 1;
      }
      // Drops find's nil, so the stack is as it was on entry and does not grow with each try.
      lua_settop(L, base);
      // Looked at after the search, so a match already in the buffer wins over a timeout.
      if (host.timedOut_) {
        host.lastExpectTimedOut_ = true;
        lua_pushnil(L);
        return 1;
      }
      break;
    }
    case Wait::Read:
      if (!host.received_.empty()) {
        lua_pushlstring(L, host.received_.data(), host.received_.size());
        host.received_.clear();
        return 1;
      }
      if (host.timedOut_) {
        lua_pushnil(L);
        return 1;
      }
      break;
    case Wait::Sleep:
      if (host.timedOut_ || Due(host.deadline_)) return 0;
      break;
    case Wait::Break:
      // Its time is up, or the line timer ended it at the same time.
      if (host.timedOut_ || Due(host.deadline_) || !host.terminal_->LineControl.BreakOn) {
        // True when the break is already off; otherwise it is ended here and the result of that is
        // returned.
        lua_pushboolean(L, !host.terminal_->LineControl.BreakOn || host.terminal_->EndBreak());
        return 1;
      }
      break;
    case Wait::Send:
      // Tested again on resuming, as another send may have begun since the tick.
      if (!host.terminal_->ConnectionState.Sending) {
        const bool sent = host.terminal_->SendMacroBytes(host.pendingBytes_, host.pendingEcho_);
        host.pendingBytes_.clear();
        host.pendingEcho_.clear();
        lua_pushboolean(L, sent);
        return 1;
      }
      break;
    case Wait::None:
    case Wait::Slice:
    case Wait::Exit: return 0;
  }
  // Resume cleared this, so it is set again for each yield. The yield does not return here: the
  // next resume enters WaitBy afresh with the same context.
  host.wait_ = wait;
  return lua_yieldk(L, 0, context, WaitBy);
}

// With the line free this sends at once, from a coroutine too; only a send that has to wait needs
// the main thread. The bytes then move to the host, because this frame is gone after the yield.
int ScriptHost::StartSend(lua_State* L, std::string bytes, std::string echo) {
  Terminal& terminal = *Of(L).terminal_;
  if (!terminal.ConnectionState.Sending) {
    lua_pushboolean(L, terminal.SendMacroBytes(bytes, echo));
    return 1;
  }
  // A send runs (a file the user sends): this one follows it.
  CheckMainLine(L, "send");
  ScriptHost& host = Of(L);
  host.pendingBytes_ = std::move(bytes);
  host.pendingEcho_ = std::move(echo);
  return WaitFor(L, Wait::Send, 0);
}

int ScriptHost::LuaSend(lua_State* L) {
  std::size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  return StartSend(L, std::string(text, size), std::string(text, size));
}

int ScriptHost::LuaSendLine(lua_State* L) {
  std::size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  const Terminal& terminal = *Of(L).terminal_;
  std::string bytes(text, size);
  // The line end goes to the device but not into the echo text.
  bytes += LineEndBytes(terminal.SendOptions.LineEnding, terminal.Settings.TerminalChar.view());
  return StartSend(L, std::move(bytes), std::string(text, size));
}

int ScriptHost::LuaSendHex(lua_State* L) {
  {
    std::string text = luaL_checkstring(L, 1);
    SendBytes bytes = DecodeHex(text);
    // Moved, not copied: a send that waits leaves this frame by a long jump too.
    if (bytes.ok()) return StartSend(L, std::move(bytes.bytes), std::move(text));
    // Pushes the script's position, which is joined with the problem below into one message.
    luaL_where(L, 1);
    const std::string problem =
        "send_hex: at " + std::to_string(bytes.errorAt) + ": " + bytes.problem;
    lua_pushlstring(L, problem.data(), problem.size());
  }
  // Raised once no string of ours is alive: the error leaves this frame by a long jump.
  lua_concat(L, 2);
  return lua_error(L);
}

int ScriptHost::LuaExpect(lua_State* L) {
  luaL_checkstring(L, 1);
  const std::uint32_t ms = TimeoutArg(L, 2, kDefaultExpectMs);
  // Only the pattern stays, at index 1, where WaitBy reads it on each try; the timeout had to be
  // read before this.
  lua_settop(L, 1);
  CheckMainLine(L, "expect");
  Of(L).plain_ = false;
  return WaitFor(L, Wait::Expect, ms);
}

int ScriptHost::LuaExpectPlain(lua_State* L) {
  luaL_checkstring(L, 1);
  const std::uint32_t ms = TimeoutArg(L, 2, kDefaultExpectMs);
  lua_settop(L, 1);
  CheckMainLine(L, "expect_plain");
  // Tells find to take the text literally, so "a.b" matches just those three characters.
  Of(L).plain_ = true;
  return WaitFor(L, Wait::Expect, ms);
}

int ScriptHost::LuaRead(lua_State* L) {
  const std::uint32_t ms = TimeoutArg(L, 1, kDefaultExpectMs);
  lua_settop(L, 0);
  CheckMainLine(L, "read");
  return WaitFor(L, Wait::Read, ms);
}

int ScriptHost::LuaSleep(lua_State* L) {
  const std::uint32_t ms = TimeoutArg(L, 1, 0);
  lua_settop(L, 0);
  CheckMainLine(L, "sleep");
  return WaitFor(L, Wait::Sleep, ms);
}

int ScriptHost::LuaDtr(lua_State* L) {
  // Lua counts only nil and false as false, so dtr(0) asks for the line on, and dtr() for it off.
  lua_pushboolean(L, Of(L).terminal_->SetDtr(lua_toboolean(L, 1) != 0));
  return 1;
}

int ScriptHost::LuaRts(lua_State* L) {
  lua_pushboolean(L, Of(L).terminal_->SetRts(lua_toboolean(L, 1) != 0));
  return 1;
}

// The break is set now and ended by the script timer: the script waits meanwhile, the window
// does not.
int ScriptHost::LuaBreak(lua_State* L) {
  const lua_Integer ms = luaL_optinteger(L, 1, kBreakMs);
  luaL_argcheck(L, ms >= 1 && ms <= kMostScriptBreakMs, 1, "a break of 1 to 10000 ms");
  lua_settop(L, 0);
  // Checked before the break is set, so a call that may not wait fails without leaving the line in
  // break.
  CheckMainLine(L, "brk");
  const auto held = static_cast<std::uint32_t>(ms);
  if (!Of(L).terminal_->SendBreak(held)) {
    lua_pushboolean(L, false);
    return 1;
  }
  return WaitFor(L, Wait::Break, held);
}

// Gives nil where the port has no modem lines, else a table of four booleans, so a script can tell
// "off" from "not there".
int ScriptHost::LuaLines(lua_State* L) {
  const TLineControl& lines = Of(L).terminal_->LineControl;
  if (!lines.HasModemLines) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, 0, 4);
  const std::pair<const char*, DWORD> kLines[] = {
      {"cts", MS_CTS_ON}, {"dsr", MS_DSR_ON}, {"dcd", MS_RLSD_ON}, {"ri", MS_RING_ON}};
  for (const auto& [name, bit] : kLines) {
    lua_pushboolean(L, (lines.Inputs & bit) != 0);
    lua_setfield(L, -2, name);
  }
  return 1;
}

int ScriptHost::LuaLog(lua_State* L) {
  std::size_t size = 0;
  // Turns a value of any type into text, through its __tostring if it has one, and leaves the
  // result on the stack, which keeps `text` valid.
  const char* text = luaL_tolstring(L, 1, &size);
  Terminal& terminal = *Of(L).terminal_;
  const std::string line(text, size);
  terminal.View().ShowAction(line);
  terminal.LogNote(line);
  return 0;
}

int ScriptHost::LuaExit(lua_State* L) {
  ScriptHost& host = Of(L);
  const lua_Integer code = luaL_optinteger(L, 1, 0);
  luaL_argcheck(L, code >= 0 && code <= 255, 1, "an exit code from 0 to 255");
  host.exitCode_ = static_cast<int>(code);
  CheckMainLine(L, "exit");
  // The yield has no continuation and Resume ends the script when it sees this, so nothing after
  // exit runs.
  host.wait_ = Wait::Exit;
  return lua_yield(L, 0);
}
