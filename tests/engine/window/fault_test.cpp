// Faults: a full disk, a settings file that cannot be read, a device gone mid-burst, a large file
// sent to a device that drains slowly. Nothing received may be lost, and every failure is told.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "engine/settings.h"
#include "engine/terminal.h"
#include "platform/rtl/block_file.h"
#include "platform/rtl/errors.h"
#include "platform/win32/posix_seams.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/received_action.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::MainWindowTest;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// A small tmpfs mounted by the test, so the disk can really be full. Needs root.
class TinyDisk {
 public:
  // A failed mount is remembered and not raised, so that a test can ask mounted() and skip itself.
  // The size goes to tmpfs as text, for instance "size=4k".
  TinyDisk(const std::string& path, const char* size) : path_(path) {
    mkdir(path.c_str(), 0777);
    const std::string options = std::string("size=") + size;
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  // Unmounts only what this object mounted. The lazy detach works even while a file on the disk is
  // open or the working directory is still inside it, as after a failed ASSERT. As a local of the
  // test body, the object goes before the fixture's TearDown.
  ~TinyDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// SetUp makes no window here: tests call CreateMainWindow themselves, since some first need a disk
// mounted or a settings file already held when the window starts up.
class FaultTest : public MainWindowTest {
 protected:
  void SetUp() override { MainWindowTest::SetUp(); }
  void Start() {
    engine->StartConnection();
    // With the timer off, reading happens only in the explicit Tick calls, so each packet meets
    // the disk or device state the test has just prepared.
    Form1->Timer1->SetEnabled(false);
  }
};

TEST_F(FaultTest, FullDiskIsToldAsDiskErrorAndThePaneStillShowsThePacket) {
  TinyDisk disk(folder / "full", "4k");  // one page
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root; skipped as not root here";
  CreateMainWindow();
  engine->Settings.WriteAllReceived = true;
  engine->Settings.OutputDirectory = folder / "full";
  Start();
  pty.SendAndSettle("fits");
  Tick();
  EXPECT_EQ(ReadFileBytes(folder / "full/RECEIVED.DAT"), "fits");
  // 4 + 3000 = 3004 bytes still fit the 4096-byte page, so the action line must be unchanged after
  // this packet. The next one would bring the file to 6004.
  pty.SendAndSettle(std::string(3000, 'A'));
  Tick();
  EXPECT_EQ(Form1->Label2->Caption(), "Read Timeout= 300 ms; TerminalChar= NONE");
  pty.SendAndSettle(std::string(3000, 'B'));  // needs a second page: the disk is full
  Tick();
  EXPECT_EQ(Form1->Label2->Caption(), "disk error 112");
  EXPECT_EQ(engine->ConnectionState.TotalReceived, 6004u) << "every byte was received";
  // Only the first 3004 bytes are compared, because a partial write may have put up to 1092 more
  // in the page before the disk was full.
  EXPECT_EQ(ReadFileBytes(folder / "full/RECEIVED.DAT").substr(0, 3004),
            "fits" + std::string(3000, 'A'))
      << "what fitted stays in the capture";
  engine->StopConnection();
}

TEST_F(FaultTest, SaveOnAFullDiskKeepsTheOldSettingsFile) {
  TinyDisk disk(folder / "full", "8k");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root; skipped as not root here";
  // SaveSettings writes to a name relative to the working directory, so the test moves onto the
  // small disk to make it write there.
  ASSERT_EQ(chdir((folder / "full").c_str()), 0);
  TSettings record{};
  SetDefaultSettings(record);
  SaveSettings(record);
  const std::string old = ReadFileBytes(SettingsFileName);
  // The saved file takes one of the two pages and this filler the other, so a new image finds no
  // room while the old one still exists.
  WriteFileBytes("filler", std::string(4096, 'f'));  // what is left holds no second image
  record.PortName = "COM9";
  try {
    SaveSettings(record);
    FAIL() << "expected EInOutError";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 112);
  }
  EXPECT_EQ(ReadFileBytes(SettingsFileName), old);
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{SettingsFileName, "filler"}))
      << "the half-written image is removed";
  // Leaves the disk before it is unmounted, so that the working directory is the fixture's folder
  // again at teardown.
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
}

TEST_F(FaultTest, SettingsFileThatCannotBeReadIsToldAndStartUpGoesOn) {
  TSettings saved{};
  SetDefaultSettings(saved);
  SaveSettings(saved);
  rtl::BlockFile holder;  // another program holds it without sharing
  // Must be held before CreateMainWindow, which loads the settings. Share mode none makes that
  // read fail with 32 (sharing violation), and exactly one box may tell it.
  ASSERT_EQ(holder.OpenExisting(SettingsFileName, rtl::FileAccess::ReadWrite, rtl::kShareNone), 0);
  CreateMainWindow();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "I/O error 32.");
  EXPECT_EQ(engine->Settings.PortName.str(), "COM1") << "the defaults stand";
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
}

TEST_F(FaultTest, DeviceGoneMidBurstKeepsEveryByteAndDoesNotSpin) {
  CreateMainWindow();
  engine->UserOptions.Reconnect = false;
  engine->Settings.WriteAllReceived = true;
  Start();
  pty.SendAndSettle("before the end");
  // The clock becomes a counter that moves one millisecond per reading, so the count shows how
  // often the read loop went round. A loop spinning until the default 300 ms timeout ran out would
  // need about 300 readings, far above the 15 allowed.
  int clockReadings = 0;
  win32posix::SetTickCountSource(
      [&clockReadings] { return static_cast<std::uint32_t>(++clockReadings); });
  // The hang-up is set off by the first bytes, inside the tick, so the device vanishes while data
  // already read is still waiting to be stored.
  testing_support::OnFirstBytes hangUp(*engine, [this] { pty.HangUp(); });
  Tick();
  EXPECT_LE(clockReadings, 15) << "one reading per read, one for the failing read, no more";
  Tick();
  Tick();
  EXPECT_EQ(Form1->Label2->Caption(), "recv error 1167");
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "before the end");
  Form1->Button2->Click();
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen());
}

TEST_F(FaultTest, FiftyMegabytesReachASlowlyDrainingDeviceWhole) {
  CreateMainWindow();
  Start();
  std::string big(50u << 20, '\0');
  // Takes bits 24 to 31 of the product, giving 0x00, 0x9E, 0x3C for i = 0, 1, 2. Neighbouring
  // pieces differ, so a lost, repeated or swapped piece shows in the comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 24);
  WriteFileBytes("big.bin", big);
  std::string drained;
  // Draining needs its own thread: the device holds far less than 50 MiB, so the send below
  // finishes only while someone reads. The main thread leaves `drained` alone until join.
  std::thread device([&] {
    // Drains in small pieces with pauses, so the writer keeps finding the device full.
    while (drained.size() < big.size()) {
      const std::string piece =
          pty.Receive(std::min<std::size_t>(big.size() - drained.size(), 1 << 20), 60000);
      // Nothing received within the wait ends the loop, so a stalled send fails the size check and
      // join does not wait forever.
      if (piece.empty()) break;
      drained += piece;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // The leading asterisk makes SendLine send the named file's contents in place of the typed text.
  Form1->Edit1->SetText("*big.bin");
  engine->SendLine();
  FinishSend();
  device.join();
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  ASSERT_EQ(drained.size(), big.size());
  EXPECT_TRUE(drained == big);
}

}  // namespace
