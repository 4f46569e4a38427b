#include "tests/support/engine_fixture.h"

#include "engine/connection.h"
#include "engine/connection_state.h"
#include "engine/receive.h"
#include "engine/settings.h"
#include "engine/user_options.h"
#include "platform/win32/posix_seams.h"

namespace testing_support {

void ResetEngineRecords() {
  Settings = TSettings{};
  ConnectionState = TConnectionState{};  // closes a stream left open
  ResetUserOptions();
}

void EngineTest::SetUp() {
  ResetEngineRecords();
  win32posix::SetComPortFolder(folder.path() + "/", "ttyS");
  MakeSymlink(pty.slavePath(), folder / "ttyS0");  // COM1
  win32posix::SetTickCountSource([this] {
    const std::uint32_t now = tick;
    tick += tickStep;
    return now;
  });
  win32posix::SetLocalTimeSource([] { return SYSTEMTIME{2026, 12, 3, 16, 12, 4, 31, 207}; });
  SetDefaultSettings();
  Settings.WriteAllReceived = true;
}

void EngineTest::TearDown() {
  ResetEngineRecords();
  win32posix::SetTickCountSource({});
  win32posix::SetLocalTimeSource({});
  win32posix::SetComPortFolder("/dev/", "ttyS");
}

void EngineTest::Start() {
  StartConnection();
  view.pollTimer = false;
}

void EngineTest::Tick() { PollTick(); }

}  // namespace testing_support
