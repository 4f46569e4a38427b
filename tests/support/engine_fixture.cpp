/*
 * Points the process-wide clock, local time and COM port seams at this fixture's members, and puts
 * the defaults back afterwards because two of the lambdas or paths would otherwise outlive the
 * test.
 */
#include "tests/support/engine_fixture.h"

#include "engine/settings.h"
#include "platform/win32/posix_seams.h"

namespace testing_support {

void EngineTest::SetUp() {
  view.pollTick = [this] { terminal.PollTick(); };
  win32posix::SetComPortFolder(folder.path() + "/", "ttyS");
  MakeSymlink(pty.slavePath(), folder / "ttyS0");  // COM1
  win32posix::SetTickCountSource([this] {
    // The step comes after the reading: with tick 1000 and tickStep 5, two calls give 1000 and
    // 1005.
    const std::uint32_t now = tick;
    tick += tickStep;
    return now;
  });
  win32posix::SetLocalTimeSource([] { return SYSTEMTIME{2026, 12, 3, 16, 12, 4, 31, 207}; });
  SetDefaultSettings(terminal.Settings);
  terminal.Settings.WriteAllReceived = true;
}

void EngineTest::TearDown() {
  terminal.Reset();  // the stream closes before the pseudo-terminal does
  win32posix::SetTickCountSource({});
  win32posix::SetLocalTimeSource({});
  win32posix::SetComPortFolder("/dev/", "ttyS");
}

void EngineTest::Start() {
  terminal.StartConnection();
  view.pollTimer = false;
}

void EngineTest::Tick() { terminal.PollTick(); }

}  // namespace testing_support
