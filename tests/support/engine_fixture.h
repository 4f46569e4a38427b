#pragma once
// The engine with no window: a fake view and an options file in memory, in a temporary working
// folder, with COM1 pointing at a pseudo-terminal the test plays the device on and an injected
// tick source. The test runs the poll ticks itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/terminal.h"
#include "platform/win32/win32.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_folder.h"

namespace testing_support {

class EngineTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Start as the Start button does, with capture on; the poll timer stays with the test.
  void Start();
  // One poll tick, as the timer would run it.
  void Tick();

  TempFolder folder;
  PseudoTerminal pty;
  FakeOptionsFile options;
  FakeMainView view;
  Terminal terminal{view, view, options};  // fresh for every test
  Terminal* const engine = &terminal;
  std::uint32_t tick = 1000;   // GetTickCount reads this ...
  std::uint32_t tickStep = 0;  // ... and adds this after every reading
};

}  // namespace testing_support
