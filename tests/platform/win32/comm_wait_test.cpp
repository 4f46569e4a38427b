// What the event loop waits on for a serial handle, and handle lookups that a thread remembers.

#include "platform/win32/comm_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/win32.h"
#include "tests/support/open_device.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::OpenDevice;
using testing_support::PseudoTerminal;
using testing_support::TempFolder;
using win32posix::CommWait;
using win32posix::GetCommWait;

// Asks without waiting, with a timeout of 0. poll reports a hang-up or an error even when only
// POLLIN was requested, so a dead device counts as readable too, which the hang-up test relies on.
bool Readable(int fd) {
  pollfd probe{fd, POLLIN, 0};
  return poll(&probe, 1, 0) == 1;
}

// Works on one handle to a pseudo-terminal. The tests play the two halves of a CommWait against
// each other: fd shows what the device still holds, ready tells what the handle already has and a
// poll would miss.
class CommWaitTest : public testing::Test {
 protected:
  void SetUp() override {
    port = OpenDevice(pty.slavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // Keeps reads short: for one byte the total limit is 1 ms x 1 byte + 0 = 1 ms. The last two
    // zeros leave writes without a limit.
    COMMTIMEOUTS timeouts{1, 1, 0, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  }
  void TearDown() override {
    // Tests that close the port themselves set it to INVALID_HANDLE_VALUE, so it is not closed
    // twice.
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
  }
  CommWait Wait() {
    CommWait wait;
    EXPECT_TRUE(GetCommWait(port, &wait));
    return wait;
  }
  // Gives 0 when the time limit passes without a byte, because ReadFile still succeeds then.
  DWORD ReadOne() {
    char byte = 0;
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(port, &byte, 1, &got, nullptr));
    return got;
  }

  PseudoTerminal pty;
  HANDLE port = INVALID_HANDLE_VALUE;
};

TEST_F(CommWaitTest, TheDescriptorTurnsReadableWhenAByteArrives) {
  const CommWait silent = Wait();
  EXPECT_FALSE(silent.ready);
  EXPECT_FALSE(Readable(silent.fd));
  pty.SendAndSettle("z");
  const CommWait arrived = Wait();
  EXPECT_FALSE(arrived.ready) << "the byte is still in the device, where the descriptor shows it";
  EXPECT_TRUE(Readable(arrived.fd));
}

// The read asks for one byte, but the handle takes both from the device and keeps 'b'. A loop that
// polled fd alone would sleep with 'b' waiting, so ready has to be looked at as well.
TEST_F(CommWaitTest, BytesReadAheadMakeItReadyThoughTheDescriptorIsQuiet) {
  pty.SendAndSettle("ab");
  ASSERT_EQ(ReadOne(), 1u);
  const CommWait wait = Wait();
  EXPECT_TRUE(wait.ready);
  EXPECT_FALSE(Readable(wait.fd)) << "the device gave both bytes to the handle at once";
  ASSERT_EQ(ReadOne(), 1u);
  EXPECT_FALSE(Wait().ready) << "all handed out";
}

// Before a read only the descriptor tells of the hang-up; the failed ReadFile makes the handle
// remember it, and ready turns true.
TEST_F(CommWaitTest, AHangUpShowsOnTheDescriptorAndOnceSeenMakesItReady) {
  pty.HangUp();
  EXPECT_TRUE(Readable(Wait().fd));
  char byte = 0;
  DWORD got = 0;
  ASSERT_FALSE(ReadFile(port, &byte, 1, &got, nullptr));
  EXPECT_TRUE(Wait().ready);
}

TEST_F(CommWaitTest, OnlySerialHandlesCanBeWaitedOnAndFailuresChangeNothing) {
  TempFolder folder;
  testing_support::WriteFileBytes(folder / "plain", "x");
  testing_support::WriteFileBytes(folder / "gone", "x");
  HANDLE plain = OpenDevice(folder / "plain");
  HANDLE closed = OpenDevice(folder / "gone");
  // No handle is opened between this close and the lookups, so the old value cannot have passed to
  // a new one.
  ASSERT_TRUE(CloseHandle(closed));
  const struct {
    const char* what;
    HANDLE handle;
    DWORD error;
  } rows[] = {
      {"an ordinary file", plain, ERROR_INVALID_FUNCTION},
      {"a closed handle", closed, ERROR_INVALID_HANDLE},
      {"no handle", nullptr, ERROR_INVALID_HANDLE},
  };
  for (const auto& row : rows) {
    // Starts with values a failed call must leave alone; ready is true so that a cleared field
    // would be noticed.
    CommWait wait{.fd = 12345, .ready = true};
    SetLastError(0);
    EXPECT_FALSE(GetCommWait(row.handle, &wait)) << row.what;
    EXPECT_EQ(GetLastError(), row.error) << row.what;
    EXPECT_EQ(wait.fd, 12345) << row.what;
    EXPECT_TRUE(wait.ready) << row.what;
  }
  CloseHandle(plain);
}

TEST_F(CommWaitTest, AHandleClosedOnAnotherThreadIsNotFoundThoughThisThreadLookedItUpLast) {
  pty.SendAndSettle("ab");
  ASSERT_EQ(ReadOne(), 1u);  // this thread now remembers the lookup
  // Joined at once, so the close is complete before the read below.
  std::thread([this] { EXPECT_TRUE(CloseHandle(port)); }).join();
  char byte = 0;
  DWORD got = 0;
  SetLastError(0);
  EXPECT_FALSE(ReadFile(port, &byte, 1, &got, nullptr)) << "the byte read ahead went with it";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  port = INVALID_HANDLE_VALUE;
}

// Whether thread `tid` of this process sleeps in poll or ppoll now.
bool SleepsInPoll(pid_t tid) {
  // The entry begins with the number of the system call the thread is blocked in. For a running
  // thread it holds the word "running" instead, so the extraction fails and the result is false.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return in >> number && (number == SYS_poll || number == SYS_ppoll);
}

TEST_F(CommWaitTest, AHandleClosedWhileAnotherThreadReadsItStaysOpenUntilThatReadReturns) {
  COMMTIMEOUTS forever{0, 0, 0, 0, 0};  // the read waits for its byte however long
  ASSERT_TRUE(SetCommTimeouts(port, &forever));
  // Atomic because this thread polls it while the reader sets it. The plain variables below may be
  // looked at only after join.
  std::atomic<pid_t> reader{0};
  BOOL readOk = FALSE;
  char byte = 0;
  DWORD got = 0;
  std::thread thread([&] {
    reader = static_cast<pid_t>(syscall(SYS_gettid));
    readOk = ReadFile(port, &byte, 1, &got, nullptr);
  });
  while (reader == 0 || !SleepsInPoll(reader)) std::this_thread::yield();
  // By now the read is asleep inside the handle; with an earlier close, ReadFile could find no
  // handle and fail.
  EXPECT_TRUE(CloseHandle(port));
  port = INVALID_HANDLE_VALUE;
  // Ends the read, which has no time limit of its own; without this byte the join would hang.
  pty.Send("x");
  thread.join();
  EXPECT_TRUE(readOk) << "the device was not closed under the read: " << GetLastError();
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(byte, 'x');
  // Once the read returned the device is let go: it opens again, exclusive as before.
  port = OpenDevice(pty.slavePath());
  EXPECT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
}

TEST_F(CommWaitTest, ClosingAnotherHandleKeepsThisOneFound) {
  pty.SendAndSettle("ab");
  ASSERT_EQ(ReadOne(), 1u);
  TempFolder folder;
  testing_support::WriteFileBytes(folder / "other", "x");
  HANDLE other = OpenDevice(folder / "other");
  ASSERT_TRUE(CloseHandle(other));
  // Returns the 'b' read ahead, as nothing was sent since: closing the other handle cost this one
  // neither its lookup nor its bytes.
  EXPECT_EQ(ReadOne(), 1u);
}

}  // namespace
