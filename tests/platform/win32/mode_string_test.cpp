/*
 * Checks how BuildCommDCBA turns a mode string into DCB fields, for the key=value form and for the
 * older comma form. A DCB is first filled with a known byte, then handed to the call and compared,
 * so a field the parser skipped still shows the fill and a field it wrote shows the parsed value.
 * Refused strings run as one parameterized test per string. Most accepted strings stand in tables
 * inside a single test, where the mode text in the failure message tells the rows apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "platform/win32/win32.h"

namespace {

// Sets flag bits and reserved members too, so a later comparison has a known value to look for in
// each of them.
DCB Filled(unsigned char byte) {
  DCB dcb;
  std::memset(&dcb, byte, sizeof dcb);
  return dcb;
}

// Compares raw bytes rather than named members, so a write to a reserved member or a single flag
// bit counts as a change as well.
bool SameBytes(const DCB& a, const DCB& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Refused {
  const char* name;
  const char* mode;
};
// GoogleTest prints a parameter through this operator; without it the output would be a dump of
// the struct's bytes, which here are pointers.
std::ostream& operator<<(std::ostream& out, const Refused& row) { return out << row.name; }

class RefusedModeStrings : public testing::TestWithParam<Refused> {};

TEST_P(RefusedModeStrings, FailWith87AndLeaveTheDcbUntouched) {
  // Two fills are needed: a stray zero written over 0x00 looks like no change, and so do stray
  // ones written over 0xFF. A bit set to a fixed value shows up in one of the two rounds.
  for (unsigned char fill : {0x00, 0xFF}) {
    DCB dcb = Filled(fill);
    const DCB before = dcb;
    // Clears the error first, so the 87 checked below must come from this call and not from the
    // round before.
    SetLastError(0);
    EXPECT_FALSE(BuildCommDCBA(GetParam().mode, &dcb)) << GetParam().mode;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(SameBytes(dcb, before));
  }
}

// GoogleTest takes only letters, digits and underscores in these names and needs them unique, so
// each row has a name besides its mode string. Several rows sit just past a limit: 4294967296 is
// one more than a DWORD holds, and data 4 and 9 lie on either side of the accepted 5 to 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedModeStrings,
    testing::Values(Refused{"data_4", "data=4"}, Refused{"data_9", "data=9"},
                    Refused{"parity_word", "parity=no"}, Refused{"stop_0", "stop=0"},
                    Refused{"stop_3", "stop=3"}, Refused{"stop_1_501", "stop=1.501"},
                    Refused{"to_foobar", "to=foobar"}, Refused{"leading_blank", " baud=9600"},
                    Refused{"blank_after_equals", "baud= 9600"},
                    Refused{"comma_between_pairs", "baud=9600,data=8"},
                    Refused{"unknown_key", "speed=9600"}, Refused{"key_without_value", "baud"},
                    Refused{"baud_beyond_32_bits", "baud=4294967296"},
                    Refused{"baud_not_digits", "baud=96k"}, Refused{"dtr_toggle", "dtr=tg"},
                    Refused{"rts_bad", "rts=maybe"}, Refused{"old_parity_word", "96,NO,8,1"},
                    Refused{"old_data_4", "96,N,4,1"}, Refused{"old_data_9", "96,N,9,1"},
                    Refused{"old_stop_0", "96,N,8,0"}, Refused{"old_stop_3", "96,N,8,3"},
                    Refused{"old_flow_k", "96,N,8,1,K"}, Refused{"old_three_fields", "96,n,8"},
                    Refused{"old_empty_field", "96,,8,1"}, Refused{"mixed_forms", "96,N,8,1 to=on"},
                    Refused{"empty", ""}, Refused{"device_only", "COM1: "},
                    Refused{"device_then_garbage", "COM1: hello"}),
    [](const testing::TestParamInfo<Refused>& row) { return std::string(row.param.name); });

TEST(BuildCommDCBA, NewFormWritesOnlyTheKeysPresentAndStopBits) {
  DCB dcb = Filled(0xFF);
  SetLastError(4321);
  ASSERT_TRUE(BuildCommDCBA("COM1: baud=115200 parity=N data=8", &dcb));
  EXPECT_EQ(GetLastError(), 4321u) << "success leaves the last error alone";
  EXPECT_EQ(dcb.BaudRate, 115200u);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT) << "stop bits are written even without stop=";
  // The parser does not fill in the length, so a caller that needs DCBlength sets it itself.
  EXPECT_EQ(dcb.DCBlength, 0xFFFFFFFFu);
  EXPECT_EQ(dcb.fBinary, 1u);
  // The field is two bits wide, so the 0xFF fill reads as 3.
  EXPECT_EQ(dcb.fDtrControl, 3u) << "absent flow keys keep what was there";
  EXPECT_EQ(dcb.fRtsControl, 3u);
  EXPECT_EQ(dcb.fOutX, 1u);
  // XonChar is a plain char, which may be signed; without the cast the fill could read as -1 and
  // never equal 0xFF.
  EXPECT_EQ(static_cast<unsigned char>(dcb.XonChar), 0xFF);
}

// Starts from zeros, so a flag that reads 1 was set by the parser. The single key xon sets both
// fOutX and fInX. The value tg is good for rts, while the refused rows above show that dtr does
// not take it.
TEST(BuildCommDCBA, NewFormEveryKeyAnyCase) {
  DCB dcb = Filled(0x00);
  ASSERT_TRUE(BuildCommDCBA(
      "BAUD=9600 Parity=e DATA=5 stop=1.5 xon=ON odsr=on octs=On dtr=hs rts=tg idsr=on to=off",
      &dcb));
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.Parity, EVENPARITY);
  EXPECT_EQ(dcb.ByteSize, 5);
  EXPECT_EQ(dcb.StopBits, ONE5STOPBITS);
  EXPECT_EQ(dcb.fOutX, 1u);
  EXPECT_EQ(dcb.fInX, 1u);
  EXPECT_EQ(dcb.fOutxDsrFlow, 1u);
  EXPECT_EQ(dcb.fOutxCtsFlow, 1u);
  EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_HANDSHAKE);
  EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_TOGGLE);
  EXPECT_EQ(dcb.fDsrSensitivity, 1u);
  EXPECT_EQ(dcb.fParity, 0u) << "parity checking is the caller's to set";
}

// 0xAA in a column means that the key is absent and the field must keep its fill. Stop bits have
// no such case: without stop= they become one, or two at 110 baud. A short rate is expanded, so 96
// gives 9600. The device prefix may hold colons itself, as in a network name with a port, and
// either form may follow it.
TEST(BuildCommDCBA, AcceptedNewFormTable) {
  const struct {
    const char* mode;
    DWORD baud;
    BYTE parity, data, stop;
  } cases[] = {
      {"baud=0 parity=M data=6 stop=1.5", 0, MARKPARITY, 6, ONE5STOPBITS},
      {"BAUD=4000000000 parity=n data=7 stop=2 to=off", 4000000000u, NOPARITY, 7, TWOSTOPBITS},
      {"PaRiTy=s           Data=7          DTR=on", 0xAAAAAAAAu, SPACEPARITY, 7, ONESTOPBIT},
      {"COM3:baud=38400 data=8", 38400, 0xAA, 8, ONESTOPBIT},
      {"COM3  :to=on stop=1.5", 0xAAAAAAAAu, 0xAA, 0xAA, ONE5STOPBITS},
      {"COM3:               baud=12345     data=7", 12345, 0xAA, 7, ONESTOPBIT},
      {"baud=110", 110, 0xAA, 0xAA, TWOSTOPBITS},
      {"baud=110 stop=1", 110, 0xAA, 0xAA, ONESTOPBIT},
      {"baud=96", 9600, 0xAA, 0xAA, ONESTOPBIT},
      {"/dev/ttyUSB0: baud=3000000 parity=o", 3000000, ODDPARITY, 0xAA, ONESTOPBIT},
      {"rfc2217://lab-rack-3:2001: baud=57600 data=7", 57600, 0xAA, 7, ONESTOPBIT},
      {"rfc2217://[fe80::1]:7000: baud=9600 parity=e", 9600, EVENPARITY, 0xAA, ONESTOPBIT},
      {"tcp://10.0.0.5:4001: 96,n,8,1", 9600, NOPARITY, 8, ONESTOPBIT},
  };
  for (const auto& c : cases) {
    // A fresh DCB for each row; otherwise a value left by the row before could pass for an
    // untouched field.
    DCB dcb = Filled(0xAA);
    ASSERT_TRUE(BuildCommDCBA(c.mode, &dcb)) << c.mode;
    EXPECT_EQ(dcb.BaudRate, c.baud) << c.mode;
    EXPECT_EQ(dcb.Parity, c.parity) << c.mode;
    EXPECT_EQ(dcb.ByteSize, c.data) << c.mode;
    EXPECT_EQ(dcb.StopBits, c.stop) << c.mode;
  }
}

// The first four fields are required and the fifth picks the flow control: x sets fOutX and fInX,
// p sets CTS and DSR flow with handshake on DTR and RTS. Short rates are expanded, 11 to 110 and
// 12 to 1200, while 57600 stays as written. Blanks around the commas are ignored.
TEST(BuildCommDCBA, OldFormTable) {
  const struct {
    const char* mode;
    DWORD baud;
    BYTE parity, data, stop;
    unsigned outX, ctsFlow, dtr;
  } cases[] = {
      {"11,n,8,1", 110, NOPARITY, 8, ONESTOPBIT, 0, 0, DTR_CONTROL_ENABLE},
      {"30 ,E, 5,1.5", 300, EVENPARITY, 5, ONE5STOPBITS, 0, 0, DTR_CONTROL_ENABLE},
      {"60, m, 6, 2 ", 600, MARKPARITY, 6, TWOSTOPBITS, 0, 0, DTR_CONTROL_ENABLE},
      {"12 , o , 7 , 1", 1200, ODDPARITY, 7, ONESTOPBIT, 0, 0, DTR_CONTROL_ENABLE},
      {"48,n,8,1,p", 4800, NOPARITY, 8, ONESTOPBIT, 0, 1, DTR_CONTROL_HANDSHAKE},
      {"96,N,8,1 , x ", 9600, NOPARITY, 8, ONESTOPBIT, 1, 0, DTR_CONTROL_ENABLE},
      {"4000000000,O,7,1.5,X", 4000000000u, ODDPARITY, 7, ONE5STOPBITS, 1, 0, DTR_CONTROL_ENABLE},
      {"COM3:  11,E,7,2", 110, EVENPARITY, 7, TWOSTOPBITS, 0, 0, DTR_CONTROL_ENABLE},
      {"COM3  :    57600,S,6,2,x", 57600, SPACEPARITY, 6, TWOSTOPBITS, 1, 0, DTR_CONTROL_ENABLE},
  };
  for (const auto& c : cases) {
    // With ones as the fill, a flow flag expected to be 0 must have been cleared by the parser.
    // The comma form resets flow control when its fifth field is absent, unlike the key=value
    // form, which keeps it.
    DCB dcb = Filled(0xFF);
    ASSERT_TRUE(BuildCommDCBA(c.mode, &dcb)) << c.mode;
    EXPECT_EQ(dcb.BaudRate, c.baud) << c.mode;
    EXPECT_EQ(dcb.Parity, c.parity) << c.mode;
    EXPECT_EQ(dcb.ByteSize, c.data) << c.mode;
    EXPECT_EQ(dcb.StopBits, c.stop) << c.mode;
    EXPECT_EQ(dcb.fOutX, c.outX) << c.mode;
    EXPECT_EQ(dcb.fInX, c.outX) << c.mode;
    EXPECT_EQ(dcb.fOutxCtsFlow, c.ctsFlow) << c.mode;
    EXPECT_EQ(dcb.fOutxDsrFlow, c.ctsFlow) << c.mode;
    EXPECT_EQ(dcb.fDtrControl, c.dtr) << c.mode;
    // One column serves both lines, because the DTR and RTS constants for enable and handshake
    // have the same values.
    EXPECT_EQ(dcb.fRtsControl, c.dtr) << c.mode;
    EXPECT_EQ(dcb.fDsrSensitivity, 1u) << "the old form leaves DSR sensitivity alone";
  }
}

}  // namespace
