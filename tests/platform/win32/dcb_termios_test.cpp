// The DCB <-> termios translation, without a device.

#include "platform/win32/dcb_termios.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <string>

#include "platform/win32/win32.h"

namespace {

using win32posix::DcbFor;
using win32posix::DcbIsPossible;
using win32posix::DriverTook;
using win32posix::LineFor;
using win32posix::ProcessesInput;
using win32posix::RawModes;
using win32posix::TtyLine;

// A tty as the kernel makes it: cooked, echoing, translating, with XON/XOFF.
termios KernelDefault() {
  // Zeroed first, so the control characters not named below, VTIME among them, are 0. The rate
  // stands only in c_cflag, as B38400; the tests hand the real rate over beside the termios.
  termios t{};
  t.c_iflag = ICRNL | IXON;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = B38400 | CS8 | CREAD | HUPCL;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  t.c_cc[VINTR] = 3;
  t.c_cc[VEOF] = 4;
  t.c_cc[VERASE] = 0x7F;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  t.c_cc[VSUSP] = 0x1A;
  t.c_cc[VMIN] = 1;
  return t;
}

// The DCB of a freshly opened port: what the engine starts from.
DCB FreshDcb() { return DcbFor(RawModes(KernelDefault(), 0), 9600, std::nullopt, 28); }

// The rate, CREAD, CLOCAL and HUPCL are left out of this mask, so a row can name just its size,
// parity, stop and handshake bits and be compared with a plain equality.
constexpr tcflag_t kLineBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

// Looks at the bits that must come out the same whatever a DCB asks for. IXON, IXOFF and INPCK
// depend on the DCB, so they are left to the callers.
void ExpectRaw(const termios& t, const std::string& what) {
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ISIG | IEXTEN), 0u)
      << what << ": no canonical input, echo or signal characters";
  // These would alter binary data: ISTRIP cuts the eighth bit, IGNCR drops 0x0D, and PARMRK puts
  // extra bytes into the stream.
  EXPECT_EQ(
      t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IGNBRK | BRKINT | IGNPAR | PARMRK | IXANY), 0u)
      << what << ": no input translation, nothing dropped";
  EXPECT_EQ(t.c_oflag & OPOST, 0u) << what << ": no output translation";
  // Without CREAD nothing is received, and without CLOCAL a missing carrier could block an open or
  // hang up the line.
  EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL)) << what;
  // With VMIN 1 and VTIME 0 a blocking read returns at the first byte, and no timer runs in the
  // driver.
  EXPECT_EQ(t.c_cc[VMIN], 1) << what;
  EXPECT_EQ(t.c_cc[VTIME], 0) << what;
}

TEST(DcbTermios, AFreshTtyBecomesRawAndKeepsItsLineSettings) {
  termios found = KernelDefault();
  // CSIZE covers several bits and must be cleared first: CS8 contains the bit of CS7, so or-ing
  // CS7 onto it would leave 8 data bits. The other values differ from the default too, so a
  // RawModes that reset the line to 8N1 would fail below.
  found.c_cflag = (found.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
  const termios raw = RawModes(found, 0);
  ExpectRaw(raw, "fresh tty");
  EXPECT_EQ(raw.c_iflag & (IXON | IXOFF), 0u) << "XON/XOFF found at open is no serial setting";
  EXPECT_EQ(raw.c_cflag & (kLineBits | CBAUD | HUPCL), found.c_cflag & (kLineBits | CBAUD | HUPCL));

  // The second argument says which flow bits the result carries. The termios found has IXON but
  // not IXOFF, yet both are expected here, so they come from the argument; with 0, as above, even
  // the IXON that was found goes.
  const termios keptFlow = RawModes(found, IXON | IXOFF);
  EXPECT_EQ(keptFlow.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF))
      << "flow control that SetCommState set survives the next open";

  // The start and stop characters come through from c_cc although flow is off. Turning on fOutX
  // later thus meets two different characters, which DcbIsPossible demands under flow.
  const DCB fresh = DcbFor(raw, 38400, std::nullopt, 28);
  EXPECT_EQ(fresh.fOutX, 0u);
  EXPECT_EQ(fresh.fInX, 0u);
  EXPECT_EQ(fresh.XonChar, 0x11);
  EXPECT_EQ(fresh.XoffChar, 0x13);
}

// The second argument is the flow control that SetCommState set: IXON counts as processing when
// the argument is 0, but not when the argument names it. Echo does not count, since it leaves the
// bytes that are read unchanged.
TEST(DcbTermios, InputIsProcessedByACookedTtyOnly) {
  termios madeRaw{};
  cfmakeraw(&madeRaw);
  // All other fields stay 0, so a row's answer can come only from the flags it names.
  const auto with = [](tcflag_t iflag, tcflag_t lflag) {
    termios t{};
    t.c_iflag = iflag;
    t.c_lflag = lflag;
    return t;
  };
  const struct {
    const char* what;
    termios found;
    tcflag_t softwareFlow;
    bool processes;
  } rows[] = {
      {"the kernel's default", KernelDefault(), 0, true},
      {"made raw by another program", madeRaw, 0, false},
      {"raw as this layer leaves it", RawModes(KernelDefault(), 0), 0, false},
      {"echo alone", with(0, ECHO | ECHOE | ECHOCTL), 0, false},
      {"canonical input alone", with(0, ICANON), 0, true},
      {"extended characters without canonical input (socat's raw)", with(0, IEXTEN), 0, false},
      {"extended characters with canonical input", with(0, ICANON | IEXTEN), 0, true},
      {"signal characters alone", with(0, ISIG), 0, true},
      {"CR to LF alone", with(ICRNL, 0), 0, true},
      {"XON/XOFF found", with(IXON, 0), 0, true},
      {"XON/XOFF that SetCommState set", with(IXON | IXOFF, 0), IXON | IXOFF, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ProcessesInput(row.found, row.softwareFlow), row.processes) << row.what;
  }
}

TEST(DcbTermios, EachFieldGivesItsFlags) {
  const struct {
    const char* name;
    // Lambdas without captures convert to a plain function pointer, so a row carries no state of
    // its own. Its change is made to a fresh 9600 8N1 DCB.
    void (*change)(DCB&);
    tcflag_t cflag;  // the line bits of c_cflag
    tcflag_t iflag;  // IXON, IXOFF, INPCK
  } rows[] = {
      {"no parity, 8 data bits, 1 stop bit", [](DCB&) {}, CS8, 0},
      {"odd parity", [](DCB& d) { d.Parity = ODDPARITY; }, CS8 | PARENB | PARODD, 0},
      {"even parity", [](DCB& d) { d.Parity = EVENPARITY; }, CS8 | PARENB, 0},
      {"mark parity", [](DCB& d) { d.Parity = MARKPARITY; }, CS8 | PARENB | CMSPAR | PARODD, 0},
      {"space parity", [](DCB& d) { d.Parity = SPACEPARITY; }, CS8 | PARENB | CMSPAR, 0},
      {"even parity checked",
       [](DCB& d) {
         // INPCK needs both fields: fParity without a parity gives no flag, as the next row shows.
         d.Parity = EVENPARITY;
         d.fParity = 1;
       },
       CS8 | PARENB, INPCK},
      {"parity check without parity checks nothing", [](DCB& d) { d.fParity = 1; }, CS8, 0},
      {"5 data bits", [](DCB& d) { d.ByteSize = 5; }, CS5, 0},
      {"6 data bits", [](DCB& d) { d.ByteSize = 6; }, CS6, 0},
      {"7 data bits", [](DCB& d) { d.ByteSize = 7; }, CS7, 0},
      {"2 stop bits", [](DCB& d) { d.StopBits = TWOSTOPBITS; }, CS8 | CSTOPB, 0},
      {"1.5 stop bits with 5 data bits",
       [](DCB& d) {
         // termios has one bit, CSTOPB, for more than one stop bit, so 1.5 and 2 give the same
         // flag and the data size tells them apart: CS5 with CSTOPB reads back as 1.5, CS7 with
         // CSTOPB as 2. DcbIsPossible keeps this clear by refusing 5 data bits with 2 stop bits,
         // and 8 with 1.5.
         d.ByteSize = 5;
         d.StopBits = ONE5STOPBITS;
       },
       CS5 | CSTOPB, 0},
      {"CTS output flow", [](DCB& d) { d.fOutxCtsFlow = 1; }, CS8 | CRTSCTS, 0},
      {"RTS handshake", [](DCB& d) { d.fRtsControl = RTS_CONTROL_HANDSHAKE; }, CS8 | CRTSCTS, 0},
      {"XON/XOFF output", [](DCB& d) { d.fOutX = 1; }, CS8, IXON},
      {"XON/XOFF input", [](DCB& d) { d.fInX = 1; }, CS8, IXOFF},
      {"DSR output flow is left out", [](DCB& d) { d.fOutxDsrFlow = 1; }, CS8, 0},
      {"DSR sensitivity is left out", [](DCB& d) { d.fDsrSensitivity = 1; }, CS8, 0},
      {"DTR handshake is left out", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }, CS8, 0},
      {"RTS toggle is left out", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }, CS8, 0},
  };
  for (const auto& row : rows) {
    // Built anew for each row; in a shared DCB the parity of one row would still be set in the
    // next.
    DCB dcb = FreshDcb();
    row.change(dcb);
    ASSERT_TRUE(DcbIsPossible(dcb)) << row.name;
    // The termios given as the base is cooked and has IXON set, yet rows without flow expect no
    // flow bit. LineFor must therefore take flow from the DCB and clear what the base had.
    const TtyLine line = LineFor(dcb, KernelDefault());
    EXPECT_EQ(line.modes.c_cflag & kLineBits, row.cflag) << row.name;
    EXPECT_EQ(line.modes.c_iflag & (IXON | IXOFF | INPCK), row.iflag) << row.name;
    // The base termios says B38400; the DCB's 9600 comes out in the separate baud field.
    EXPECT_EQ(line.baud, 9600u) << row.name;
    ExpectRaw(line.modes, row.name);
  }
}

TEST(DcbTermios, XonXoffCharactersAndTheLines) {
  DCB dcb = FreshDcb();
  dcb.fOutX = dcb.fInX = 1;
  dcb.XonChar = 'Q';
  dcb.XoffChar = 'S';
  TtyLine line = LineFor(dcb, KernelDefault());
  // 'Q' and 'S' differ from the 0x11 and 0x13 of the base, so a LineFor that kept the base's
  // characters would fail here.
  EXPECT_EQ(line.modes.c_cc[VSTART], 'Q');
  EXPECT_EQ(line.modes.c_cc[VSTOP], 'S');

  const struct {
    const char* name;
    DWORD dtrControl, rtsControl;
    bool ctsFlow;
    // Three answers are possible: true for a line to be on, false for off, and an empty optional
    // for a line that is not to be set by hand.
    std::optional<bool> dtr, rts;
  } rows[] = {
      {"both lines on", DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, false, true, true},
      {"both lines off", DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE, false, false, false},
      {"DTR handshake leaves DTR as it is", DTR_CONTROL_HANDSHAKE, RTS_CONTROL_ENABLE, false,
       std::nullopt, true},
      {"RTS toggle leaves RTS as it is", DTR_CONTROL_ENABLE, RTS_CONTROL_TOGGLE, false, true,
       std::nullopt},
      {"under RTS/CTS the driver drives RTS", DTR_CONTROL_ENABLE, RTS_CONTROL_DISABLE, true, true,
       std::nullopt},
  };
  for (const auto& row : rows) {
    dcb = FreshDcb();
    dcb.fDtrControl = row.dtrControl;
    dcb.fRtsControl = row.rtsControl;
    dcb.fOutxCtsFlow = row.ctsFlow;
    line = LineFor(dcb, KernelDefault());
    EXPECT_EQ(line.dtr, row.dtr) << row.name;
    EXPECT_EQ(line.rts, row.rts) << row.name;
  }
}

TEST(DcbTermios, OldFormHardwareHandshakeBecomesRtsCts) {
  DCB dcb = FreshDcb();
  ASSERT_TRUE(BuildCommDCBA("COM1: 9600,n,8,1,p", &dcb));
  ASSERT_TRUE(DcbIsPossible(dcb)) << "what Linux cannot do is left out, not refused";
  // The "p" asks for a handshake on both pairs of lines, but only RTS/CTS has a termios flag. The
  // DTR/DSR half is dropped, and both optionals come out empty.
  const TtyLine line = LineFor(dcb, KernelDefault());
  EXPECT_EQ(line.modes.c_cflag & kLineBits, tcflag_t(CS8 | CRTSCTS));
  EXPECT_EQ(line.modes.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(line.dtr, std::nullopt);
  EXPECT_EQ(line.rts, std::nullopt);
}

TEST(DcbTermios, WhatNoTtyCanTakeIsRefused) {
  const struct {
    const char* name;
    // Each change breaks one rule in a DCB that is otherwise possible. The DTR control field is
    // two bits wide and its named values end at 2, so a 3 fits the field and only the check can
    // catch it.
    void (*change)(DCB&);
  } rows[] = {
      {"baud 0", [](DCB& d) { d.BaudRate = 0; }},
      {"4 data bits", [](DCB& d) { d.ByteSize = 4; }},
      {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
      {"parity 5", [](DCB& d) { d.Parity = 5; }},
      {"stop bits value 3", [](DCB& d) { d.StopBits = 3; }},
      {"5 data bits with 2 stop bits",
       [](DCB& d) {
         d.ByteSize = 5;
         d.StopBits = TWOSTOPBITS;
       }},
      {"1.5 stop bits with 8 data bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
      {"DTR control value 3", [](DCB& d) { d.fDtrControl = 3; }},
      {"output XON equal to XOFF",
       [](DCB& d) {
         d.fOutX = 1;
         d.XonChar = d.XoffChar = 0x11;
       }},
      {"input XON equal to XOFF",
       [](DCB& d) {
         // Input flow alone is enough to have the characters compared, and a pair of zeros is
         // refused like any other equal pair.
         d.fInX = 1;
         d.XonChar = d.XoffChar = 0;
       }},
  };
  for (const auto& row : rows) {
    DCB dcb = FreshDcb();
    row.change(dcb);
    EXPECT_FALSE(DcbIsPossible(dcb)) << row.name;
  }
  // The same pair of zeros as in the last row, accepted now because neither fOutX nor fInX is set.
  DCB sameCharsWithoutFlow = FreshDcb();
  sameCharsWithoutFlow.XonChar = sameCharsWithoutFlow.XoffChar = 0;
  EXPECT_TRUE(DcbIsPossible(sameCharsWithoutFlow)) << "the characters matter only with XON/XOFF";
}

TEST(DcbTermios, RoundTripKeepsEverySettingATtyHolds) {
  const struct {
    const char* name;
    const char* mode;
  } rows[] = {
      {"the default settings line", "baud=115200 parity=N data=8 stop=1"},
      {"odd, 7 data bits, 2 stop bits", "baud=300 parity=O data=7 stop=2"},
      {"mark parity, 6 data bits", "baud=57600 parity=M data=6 stop=1"},
      {"space parity, 5 data bits, 1.5 stop", "baud=12345 parity=S data=5 stop=1.5"},
      {"even parity, XON/XOFF", "baud=4000000 parity=E data=8 xon=on"},
      {"RTS/CTS both ways", "baud=9600 octs=on rts=hs"},
      {"lines off", "baud=9600 dtr=off rts=off"},
      {"old form with XON/XOFF", "19200,e,7,1,x"},
  };
  for (const auto& row : rows) {
    DCB dcb = FreshDcb();
    ASSERT_TRUE(BuildCommDCBA(row.mode, &dcb)) << row.name;
    const TtyLine line = LineFor(dcb, KernelDefault());
    int modemLines = 0;
    // Builds the modem line word a device would report, counting an empty optional as on. With
    // "rts=hs" the RTS bit is therefore set, and DcbFor must learn of the handshake from CRTSCTS
    // instead; with "dtr=off rts=off" the word is 0.
    if (line.dtr.value_or(true)) modemLines |= TIOCM_DTR;
    if (line.rts.value_or(true)) modemLines |= TIOCM_RTS;
    // The rate goes round as a plain number, so 12345, for which termios has no B constant, must
    // come back exactly.
    const DCB back = DcbFor(line.modes, line.baud, modemLines, 28);
    EXPECT_EQ(back.BaudRate, dcb.BaudRate) << row.name;
    EXPECT_EQ(back.ByteSize, dcb.ByteSize) << row.name;
    EXPECT_EQ(back.Parity, dcb.Parity) << row.name;
    EXPECT_EQ(back.StopBits, dcb.StopBits) << row.name;
    EXPECT_EQ(back.fOutxCtsFlow, dcb.fOutxCtsFlow) << row.name;
    EXPECT_EQ(back.fRtsControl, dcb.fRtsControl) << row.name;
    EXPECT_EQ(back.fDtrControl, dcb.fDtrControl) << row.name;
    EXPECT_EQ(back.fOutX, dcb.fOutX) << row.name;
    EXPECT_EQ(back.fInX, dcb.fInX) << row.name;
    EXPECT_EQ(back.XonChar, dcb.XonChar) << row.name;
    EXPECT_EQ(back.XoffChar, dcb.XoffChar) << row.name;
    EXPECT_EQ(back.fParity, dcb.fParity) << row.name;
    EXPECT_EQ(back.DCBlength, 28u) << row.name;
  }
}

TEST(DcbTermios, ReadBackTellsWhatTheDriverDidNotTake) {
  DCB dcb = FreshDcb();
  // Parity, data size, stop bits and flow all differ from the fresh DCB, so each driver below that
  // drops one of them really changes something.
  ASSERT_TRUE(BuildCommDCBA("baud=115200 parity=E data=7 stop=2 xon=on", &dcb));
  const TtyLine line = LineFor(dcb, KernelDefault());
  const struct {
    const char* name;
    // Edits copies of the modes and the rate, as if a driver had changed them before they were
    // read back.
    void (*driver)(termios&, std::uint32_t&);
    bool took;
  } rows[] = {
      {"everything taken", [](termios&, std::uint32_t&) {}, true},
      {"odd rate within 2%", [](termios&, std::uint32_t& b) { b = 113000; }, true},
      {"rate off by more than 2%", [](termios&, std::uint32_t& b) { b = 9600; }, false},
      {"parity dropped", [](termios& t, std::uint32_t&) { t.c_cflag &= ~PARENB; }, false},
      {"8 data bits forced",
       [](termios& t, std::uint32_t&) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS8; }, false},
      {"one stop bit forced", [](termios& t, std::uint32_t&) { t.c_cflag &= ~CSTOPB; }, false},
      {"XON/XOFF dropped", [](termios& t, std::uint32_t&) { t.c_iflag &= ~IXON; }, false},
      {"echo still on", [](termios& t, std::uint32_t&) { t.c_lflag |= ECHO; }, false},
      {"HUPCL changed: no line setting", [](termios& t, std::uint32_t&) { t.c_cflag ^= HUPCL; },
       true},
  };
  for (const auto& row : rows) {
    termios back = line.modes;
    std::uint32_t baud = line.baud;
    row.driver(back, baud);
    // The tolerance in numbers: 2% of 115200 is 2304, so 113000, which is 2200 away, passes and
    // 9600 does not. HUPCL is flipped rather than cleared, so that row differs from the line
    // whichever value LineFor left there.
    EXPECT_EQ(DriverTook(line, back, baud), row.took) << row.name;
  }
}

}  // namespace
