// The port watch on pseudo-terminals the test plays the device on: it sleeps until the device
// has something for the program, then calls once.

#include "platform/forms/port_watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>

#include "platform/win32/win32.h"
#include "tests/support/open_device.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_folder.h"

namespace {

using forms::TObject;
using forms::TPortWatch;
using testing_support::OpenDevice;
using testing_support::PseudoTerminal;

// Lets the event loop take one look at whatever is ready now, without waiting.
void OneTurn() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// The test holds both ends: `pty` plays the device and `port` is the handle the watch sleeps on.
// The callback counts its calls and notes whether the watch still ran at that moment.
class PortWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    port = OpenDevice(pty.slavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS timeouts{1, 1, 0, 0, 0};  // the receive loop's: a read waits 1 ms at most
    ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
    watch.OnReadable = [this](TObject*) {
      ++calls;
      watchingInside = watch.Watching();
    };
  }
  // The watch lets go of the handle before it is closed. A test that closes the port itself sets
  // it to INVALID_HANDLE_VALUE, so it is not closed twice.
  void TearDown() override {
    watch.Stop();
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
  }

  PseudoTerminal pty;
  HANDLE port = INVALID_HANDLE_VALUE;
  TPortWatch watch;
  int calls = 0;
  // Starts as true, so a false seen later can only come from the callback.
  bool watchingInside = true;
};

TEST_F(PortWatchTest, SleepsWhileTheDeviceIsSilentAndCallsOnceWhenAByteArrives) {
  ASSERT_TRUE(watch.Start(port));
  OneTurn();
  OneTurn();
  EXPECT_EQ(calls, 0) << "nothing to read: nothing to tell";
  EXPECT_TRUE(watch.Watching());
  pty.SendAndSettle("x");
  OneTurn();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(watchingInside) << "stopped before it calls, so it cannot call again meanwhile";
  EXPECT_FALSE(watch.Watching());
  // Nothing has read the byte, so a watch still running would call again here.
  OneTurn();
  EXPECT_EQ(calls, 1) << "the byte is still unread, but the watch called once and stopped";
  ASSERT_TRUE(watch.Start(port));
  OneTurn();
  EXPECT_EQ(calls, 2) << "started again over an unread byte: at once";
}

TEST_F(PortWatchTest, BytesAlreadyReadAheadCallAtTheNextTurnWithoutTheDevice) {
  pty.SendAndSettle("ab");
  char byte = 0;
  DWORD got = 0;
  // Asking for one byte takes both out of the device and leaves "b" in the handle's own buffer.
  // The device then looks silent, so the watch has to ask the handle as well.
  ASSERT_TRUE(ReadFile(port, &byte, 1, &got, nullptr));
  ASSERT_EQ(got, 1u);  // "b" now waits in the handle, none in the device
  ASSERT_TRUE(watch.Start(port));
  // Start only arranges the call, so a caller can finish its own work before OnReadable runs.
  EXPECT_EQ(calls, 0) << "never from inside Start";
  OneTurn();
  EXPECT_EQ(calls, 1);
}

TEST_F(PortWatchTest, HangUpWakesItSoTheReaderLearnsOfIt) {
  ASSERT_TRUE(watch.Start(port));
  OneTurn();
  ASSERT_EQ(calls, 0);
  // A hang-up brings no byte, yet it must wake the reader, whose next ReadFile then fails and
  // tells it the device is gone.
  pty.HangUp();
  OneTurn();
  EXPECT_EQ(calls, 1);
  char byte = 0;
  DWORD got = 0;
  EXPECT_FALSE(ReadFile(port, &byte, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  ASSERT_TRUE(watch.Start(port)) << "a handle that knows the device is gone";
  OneTurn();
  EXPECT_EQ(calls, 2) << "is ready at once: the next read fails without waiting";
}

TEST_F(PortWatchTest, StoppedItTellsNothingAndTheHandleMayClose) {
  ASSERT_TRUE(watch.Start(port));
  watch.Stop();
  EXPECT_FALSE(watch.Watching());
  // The bytes reach a port that is still open, so the silence comes from Stop and not from a
  // closed handle.
  pty.SendAndSettle("late");
  OneTurn();
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(CloseHandle(port));
  port = INVALID_HANDLE_VALUE;
  OneTurn();
  EXPECT_EQ(calls, 0);
}

TEST_F(PortWatchTest, WhatCannotBeWaitedOnIsRefusedAndNothingIsWatched) {
  testing_support::TempFolder folder;
  const std::string file = folder / "plain.txt";
  testing_support::WriteFileBytes(file, "always readable");
  HANDLE plain = OpenDevice(file);
  ASSERT_NE(plain, INVALID_HANDLE_VALUE);
  const struct {
    const char* what;
    HANDLE handle;
    DWORD error;
  } rows[] = {
      {"an ordinary file would never let the program sleep", plain, ERROR_INVALID_FUNCTION},
      {"no handle at all", nullptr, ERROR_INVALID_HANDLE},
  };
  for (const auto& row : rows) {
    // Each row begins with a running watch, to show that a refused Start ends that one too.
    ASSERT_TRUE(watch.Start(port));
    // Cleared so that the code read below must come from the refused Start.
    SetLastError(0);
    EXPECT_FALSE(watch.Start(row.handle)) << row.what;
    EXPECT_EQ(GetLastError(), row.error) << row.what;
    EXPECT_FALSE(watch.Watching()) << row.what << ": the earlier watch ends too";
  }
  // The good port gets a byte after both refusals. A watch left over on it would call now.
  pty.SendAndSettle("x");
  OneTurn();
  EXPECT_EQ(calls, 0);
  CloseHandle(plain);
}

}  // namespace
