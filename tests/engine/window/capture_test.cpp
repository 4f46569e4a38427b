// The capture file at its edges: a last packet that cannot be captured at Stop, paths longer than
// a short string, paths the platform cannot take, and files that cannot be opened.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "engine/terminal.h"
#include "platform/rtl/block_file.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/received_action.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::CapturingWindowTest;
using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using Lines = std::vector<std::string>;

using CaptureTest = CapturingWindowTest;

TEST_F(CaptureTest, StopTellsAFailedLastCaptureAfterTheStoppedStatus) {
  const struct {
    const char* what;
    std::function<void()> spoil;  // what happens to the capture before the last packet
    const char* action;           // the action line after Stop
  } cases[] = {
      {"capture works: the stopped status alone", [] {}, ""},
      {"capture folder removed", [] { rmdir("IO"); }, "disk error 3"},
      {"capture file replaced by a folder", [] { mkdir("IO/RECEIVED.DAT", 0777); }, "disk error 5"},
      {"capture file made read-only",
       [] {
         WriteFileBytes("IO/RECEIVED.DAT", "");
         chmod("IO/RECEIVED.DAT", 0444);
       },
       "disk error 5"},
  };
  for (const auto& c : cases) {
    Start();
    c.spoil();
    pty.SendAndSettle("last words");
    // Stop is clicked by what the bytes set off, inside the tick: the packet is still pending.
    testing_support::OnFirstBytes stop(*engine, [] { Form1->Button2->Click(); });
    Tick();
    EXPECT_EQ(Form1->Label1->Caption(), "Stopped") << c.what;
    EXPECT_EQ(Form1->Label2->Caption(), c.action) << c.what;
    EXPECT_TRUE(engine->ConnectionState.PendingPacket.empty()) << c.what;
    const Lines received = PaneLines(Form1->Memo1);
    ASSERT_EQ(received.size(), 1u) << c.what;
    EXPECT_EQ(received[0], std::string("last words").substr(0, received[0].size())) << c.what;
    chmod("IO/RECEIVED.DAT", 0644);
    rmdir("IO/RECEIVED.DAT");
    unlink("IO/RECEIVED.DAT");
    mkdir("IO", 0777);
  }
}

TEST_F(CaptureTest, LongCapturePathIsNeverCut) {
  const struct {
    const char* what;
    std::size_t folderLength;  // of OutputDirectory, the working folder's path included
    std::size_t nameLength;    // of OutputFileName; 0: "RECEIVED.DAT"
  } cases[] = {
      {"folder of 250 bytes and the default name", 250, 0},
      {"longest folder and longest name", 255, 255},
  };
  for (const auto& c : cases) {
    const std::string base = folder.path() + "/";
    const std::string dir = base + std::string(c.folderLength - base.size(), 'd');
    const std::string name = c.nameLength ? std::string(c.nameLength, 'n') : "RECEIVED.DAT";
    const std::string full = dir + "\\" + name;
    const std::string cut = full.substr(0, 255);  // what a 255-byte path would have named
    engine->Settings.OutputDirectory = dir;
    engine->Settings.OutputFileName = name;
    ASSERT_EQ(engine->Settings.OutputDirectory.str(), dir) << "the settings fields hold it whole";
    ASSERT_EQ(engine->Settings.OutputFileName.str(), name);
    mkdir(dir.c_str(), 0777);
    const std::string cutPath =
        cut.size() > dir.size() + 1 ? dir + "/" + cut.substr(dir.size() + 1) : dir;
    if (cutPath != dir) WriteFileBytes(cutPath, "a file of the user's");
    WriteFileBytes(dir + "/" + name, "old capture");
    Start();
    EXPECT_EQ(engine->ConnectionState.LogPath, full) << c.what;
    EXPECT_TRUE(engine->ConnectionState.PortOpen) << c.what;
    EXPECT_FALSE(PathExists(dir + "/" + name)) << "the old capture is deleted: " << c.what;
    pty.SendAndSettle("data");
    Tick();
    EXPECT_EQ(ReadFileBytes(dir + "/" + name), "data") << c.what;
    if (cutPath != dir) {
      EXPECT_EQ(ReadFileBytes(cutPath), "a file of the user's") << "never touched: " << c.what;
    }
    engine->StopConnection();
  }
}

TEST_F(CaptureTest, PathThePlatformCannotTakeIsToldAndNothingIsDeleted) {
  // A zero byte ends a path where the platform takes it: the capture would go to, and Start would
  // delete, the file named by what comes before it.
  mkdir("IO", 0777);
  WriteFileBytes("IO/RECEIVED", "a file of the user's");
  WriteFileBytes("IO/RECEIVED.DAT", "an earlier capture");
  const struct {
    const char* what;
    std::string folderName;
    std::string fileName;
  } cases[] = {
      {"zero byte in the file name", "IO", std::string("RECEIVED\0.DAT", 13)},
      {"zero byte in the folder name", std::string("IO\0X", 4), "RECEIVED.DAT"},
  };
  for (const auto& c : cases) {
    engine->Settings.OutputDirectory = c.folderName;
    engine->Settings.OutputFileName = c.fileName;
    Start();
    EXPECT_EQ(Form1->Label2->Caption(), "disk error 123") << c.what;
    EXPECT_FALSE(engine->ConnectionState.PortOpen) << c.what;
    EXPECT_TRUE(engine->ConnectionState.PortStream.IsOpen()) << "receiving still works: " << c.what;
    pty.SendAndSettle("data");
    Tick();
    EXPECT_EQ(Form1->Label2->Caption(), "disk error 123") << "every append tells it: " << c.what;
    EXPECT_EQ(PaneLines(Form1->Memo1), (Lines{"data"})) << c.what;
    engine->StopConnection();
    EXPECT_EQ(ReadFileBytes("IO/RECEIVED"), "a file of the user's") << c.what;
    EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "an earlier capture") << c.what;
  }
}

}  // namespace
