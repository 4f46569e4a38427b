// A real Modbus RTU master (libmodbus) on the device side of a pseudo-terminal, the engine on the
// other: its requests show decoded with "CRC ok" and their names, a reply typed in hex input with
// \k{modbus} is one it accepts, and a byte corrupted on the way shows "CRC bad".

#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/decode_frames.h"
#include "engine/terminal.h"
#include "tests/support/engine_fixture.h"

// Last: it defines TRUE and FALSE as macros, which the Win32 layer declares as constants.
#include <modbus.h>

namespace {

using testing_support::EngineTest;
using Lines = std::vector<std::string>;

class ModbusPeer : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The master talks over the pseudo-terminal's device side; the test owns the descriptor.
    master_ = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
    ASSERT_NE(master_, nullptr);
    ASSERT_EQ(modbus_set_socket(master_, pty.masterFd()), 0);
    ASSERT_EQ(modbus_set_slave(master_, 1), 0);
    engine->SetDecoding(Decoding::ModbusRtu, '\n');
  }
  void TearDown() override {
    modbus_free(master_);  // not modbus_close: the pseudo-terminal closes its own side
    EngineTest::TearDown();
  }

  // Ticks until the received pane has `count` lines; a generous bound, never a pass condition.
  void TickUntilLines(std::size_t count) {
    for (int i = 0; i < 1000 && view.received.lines.size() < count; ++i) {
      Tick();
      if (view.received.lines.size() < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // A request nobody answers: the master gives up after a short wait, its request sent.
  void NoAnswer() { modbus_set_response_timeout(master_, 0, 20'000); }

  modbus_t* master_ = nullptr;
};

TEST_F(ModbusPeer, TheMastersRequestsShowDecodedWithTheirNames) {
  Start();
  NoAnswer();
  std::array<std::uint16_t, 2> registers{};
  EXPECT_EQ(modbus_read_registers(master_, 0, 2, registers.data()), -1);
  TickUntilLines(1);
  const std::array<std::uint16_t, 2> values{10, 258};
  EXPECT_EQ(modbus_write_registers(master_, 1, 2, values.data()), -1);
  TickUntilLines(2);
  ASSERT_EQ(modbus_set_slave(master_, 7), 0);  // a unit nobody is
  EXPECT_EQ(modbus_read_input_registers(master_, 100, 3, registers.data()), -1);
  TickUntilLines(3);
  ASSERT_EQ(view.received.lines.size(), 3u);
  EXPECT_EQ(view.received.lines[0],
            "01 03 00 00 00 02 C4 0B  CRC ok  unit 1 Read Holding Registers start 0 quantity 2");
  EXPECT_NE(view.received.lines[1].find(
                "  CRC ok  unit 1 Write Multiple Registers start 1 quantity 2 byte count 4 "
                "registers 10 258"),
            std::string::npos)
      << view.received.lines[1];
  EXPECT_NE(
      view.received.lines[2].find("  CRC ok  unit 7 Read Input Registers start 100 quantity 3"),
      std::string::npos)
      << view.received.lines[2];
}

TEST_F(ModbusPeer, AReplyTypedWithTheChecksumEscapeIsAcceptedByTheMaster) {
  Start();
  modbus_set_response_timeout(master_, 10, 0);  // the test answers by hand
  std::array<std::uint16_t, 2> registers{};
  int read = 0;
  std::thread asking([&] { read = modbus_read_registers(master_, 0, 2, registers.data()); });
  TickUntilLines(1);
  engine->UserOptions.HexInput = true;
  view.edit = R"(01 03 04 00 0A 01 02 \k{modbus})";
  engine->SendLine();
  asking.join();
  EXPECT_EQ(read, 2) << modbus_strerror(errno);
  EXPECT_EQ(registers, (std::array<std::uint16_t, 2>{10, 258}));
  EXPECT_EQ(view.sent.lines,
            (Lines{"01 03 04 00 0A 01 02 5A 60  CRC ok  unit 1 Read Holding Registers reply byte "
                   "count 4 registers 10 258"}));
}

TEST_F(ModbusPeer, AByteCorruptedOnTheWayShowsCrcBad) {
  // The master writes into a pipe; the test corrupts a byte and plays it to the engine.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(modbus_set_socket(master_, ends[1]), 0);
  NoAnswer();
  std::array<std::uint16_t, 2> registers{};
  EXPECT_EQ(modbus_read_registers(master_, 0, 2, registers.data()), -1);
  std::string request(8, '\0');
  ASSERT_EQ(::read(ends[0], request.data(), request.size()), 8);
  close(ends[0]);
  close(ends[1]);
  ASSERT_EQ(request, std::string("\x01\x03\x00\x00\x00\x02\xC4\x0B", 8));
  request[5] = '\x03';  // quantity 3, the CRC left as it was
  Start();
  pty.SendAndSettle(request);
  TickUntilLines(1);
  EXPECT_EQ(view.received.lines,
            (Lines{"01 03 00 00 00 03 C4 0B  CRC bad (got 0x0BC4, want 0xCB05)  unit 1 Read "
                   "Holding Registers start 0 quantity 3"}));
}

}  // namespace
