// The Telnet codec on bytes alone: data and commands split anywhere, 0xFF doubled, the
// negotiation's answers, and the COM-PORT option's commands and answers.

#include "platform/win32/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win32posix::telnet;

// Builds wire bytes from numbers, so that zero bytes and values over 127 can stand beside
// characters. In a string literal a zero would end the text and a hex escape could run into the
// next letter.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

struct Decoded {
  std::string data;
  std::vector<Event> events;
};

// Feeds `wire` in pieces of `piece` bytes (0: whole).
Decoded Decode(const std::string& wire, std::size_t piece = 0) {
  // One decoder for all pieces, because a command cut between two Feed calls can only be completed
  // from what the decoder remembers. data and events are likewise added to over the calls and not
  // started anew.
  Decoder decoder;
  Decoded out;
  // For an empty wire the step is 0, but then the loop doesn't run at all, so it can't stand
  // still.
  const std::size_t step = piece == 0 ? wire.size() : piece;
  for (std::size_t at = 0; at < wire.size(); at += step) {
    const std::size_t n = std::min(step, wire.size() - at);
    decoder.Feed(reinterpret_cast<const std::uint8_t*>(wire.data() + at), n, out.data, out.events);
  }
  return out;
}

struct DecodeRow {
  const char* name;
  std::string wire;
  std::string data;
  std::vector<Event> events;
};

// Found by GoogleTest when it prints a parameter: the row's name appears in place of a dump of its
// raw bytes.
void PrintTo(const DecodeRow& row, std::ostream* os) { *os << row.name; }

class DecodeTest : public testing::TestWithParam<DecodeRow> {};

TEST_P(DecodeTest, GivesTheSameWhetherWholeOrSplitAtEveryByte) {
  const DecodeRow& row = GetParam();
  // Whole, every byte alone, and in pairs. Single bytes put a cut inside every command and every
  // doubled 0xFF; pairs put the cuts at other places in the longer commands.
  for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
    const Decoded got = Decode(row.wire, piece);
    EXPECT_EQ(got.data, row.data) << "pieces of " << piece;
    // ASSERT, because the loop below indexes got.events by the expected count and would run past a
    // shorter list.
    ASSERT_EQ(got.events.size(), row.events.size()) << "pieces of " << piece;
    for (std::size_t i = 0; i < row.events.size(); ++i) {
      EXPECT_EQ(got.events[i].kind, row.events[i].kind);
      EXPECT_EQ(got.events[i].option, row.events[i].option);
      EXPECT_EQ(got.events[i].payload, row.events[i].payload);
    }
  }
}

const Event kWillBinary{Event::Kind::Will, kBinary, ""};
const Event kDoComPort{Event::Kind::Do, kComPort, ""};

// In these rows 255 is IAC, 251 WILL, 253 DO, 250 opens a sub-negotiation, 240 closes it, and 44
// is the COM-PORT option. Take 255 250 44 111 255 255 255 240: the payload is 111 and one 255,
// since the first pair after 111 is a doubled data byte, and the last pair ends it. In the row cut
// short, the payload 1 is never reported.
INSTANTIATE_TEST_SUITE_P(
    Rows, DecodeTest,
    testing::Values(DecodeRow{"plain data", "hello\r\n", "hello\r\n", {}},
                    DecodeRow{"a doubled 0xFF is one data byte",
                              Bytes({'a', 255, 255, 'b'}),
                              Bytes({'a', 255, 'b'}),
                              {}},
                    DecodeRow{"the zero byte and CR pass in binary",
                              Bytes({0, 13, 0, 13, 10}),
                              Bytes({0, 13, 0, 13, 10}),
                              {}},
                    DecodeRow{"options between data bytes",
                              Bytes({'x', 255, 251, 0, 'y', 255, 253, 44}),
                              "xy",
                              {kWillBinary, kDoComPort}},
                    DecodeRow{"a sub-negotiation with a doubled 0xFF in its value",
                              Bytes({255, 250, 44, 111, 255, 255, 255, 240, 'z'}),
                              "z",
                              {Event{Event::Kind::Sub, kComPort, Bytes({111, 255})}}},
                    DecodeRow{"commands without an option are dropped",
                              Bytes({'a', 255, 241, 255, 249, 'b'}),
                              "ab",
                              {}},
                    DecodeRow{"an IAC that cuts a sub-negotiation short is taken as a command",
                              Bytes({255, 250, 44, 1, 255, 251, 0, 'q'}),
                              "q",
                              {kWillBinary}},
                    DecodeRow{"an empty sub-negotiation says nothing",
                              Bytes({255, 250, 255, 240, 'k'}),
                              "k",
                              {}}),
    [](const testing::TestParamInfo<DecodeRow>& row) {
      std::string name = row.param.name;
      // GoogleTest takes only letters, digits and underscores in a test name, so the spaces and
      // other signs become underscores.
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(DecodeLimits, AnEndlessSubNegotiationIsCutAndTheDataAfterItSurvives) {
  std::string wire = Bytes({255, 250, 44});
  wire += std::string(100000, 'x');
  wire += Bytes({255, 240});
  wire += "after";
  // Pieces of 4096 bytes make the overlong command span many Feed calls, so the limit has to hold
  // across them and not just within one.
  const Decoded got = Decode(wire, 4096);
  ASSERT_EQ(got.events.size(), 1u);
  // The limit includes the option byte, which leaves one less for the payload. The rest is thrown
  // away, but the decoder still watches for the closing 255 240, or "after" would be lost with it.
  EXPECT_EQ(got.events[0].payload.size(), kLongestSubNegotiation - 1);
  EXPECT_EQ(got.data, "after");
}

TEST(DecodeLimits, ASubNegotiationPastItsLimitIsToldAndOneAtItIsNot) {
  for (const std::size_t payload : {kLongestSubNegotiation - 1, kLongestSubNegotiation}) {
    // The option byte counts: a payload one shorter than the limit fills it exactly.
    const std::string wire = SubNegotiation(kComPort, std::string(payload, '\xff'));
    Decoder decoder;
    std::string data;
    std::vector<Event> events;
    decoder.Feed(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), data, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(decoder.Overlong(), payload + 1 > kLongestSubNegotiation) << payload;
  }
}

TEST(Escape, DoublesEvery0xFFAndNothingElse) {
  std::string all;
  for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
  const std::string wire = EscapeData(all);
  // 256 values with one of them doubled.
  EXPECT_EQ(wire.size(), 257u);
  EXPECT_EQ(Decode(wire).data, all) << "decoding undoes the escape";
  // The value is doubled but the framing is not: of the three 255s at the end, the first two are
  // the value and the third belongs to the closing 255 240.
  EXPECT_EQ(SubNegotiation(kComPort, Bytes({1, 255})),
            Bytes({255, 250, 44, 1, 255, 255, 255, 240}));
}

struct AnswerRow {
  const char* name;
  Event heard;
  std::string answer;  // what the client says back
};

class NegotiationTest : public testing::TestWithParam<AnswerRow> {};

TEST_P(NegotiationTest, AnswersOnlyWhenAnOptionChanges) {
  Negotiation negotiation(true);
  // Must come before any answer: it records what the client asked for, so that the server's WILL
  // or DO for the same option counts as consent and not as a new request needing a reply.
  negotiation.Start();
  EXPECT_EQ(negotiation.Answer(GetParam().heard), GetParam().answer);
}

// A refusal mirrors the request: WILL is met with DONT and DO with WONT. The server's DONT for
// echo needs no reply, since the client never had echo on.
INSTANTIATE_TEST_SUITE_P(
    Rows, NegotiationTest,
    testing::Values(AnswerRow{"binary_offered_as_asked_needs_no_answer", kWillBinary, ""},
                    AnswerRow{"com_port_asked_for_as_offered_needs_no_answer", kDoComPort, ""},
                    AnswerRow{"echo_offered_is_refused", Event{Event::Kind::Will, kEcho, ""},
                              OptionCommand(kDont, kEcho)},
                    AnswerRow{"echo_asked_for_is_refused", Event{Event::Kind::Do, kEcho, ""},
                              OptionCommand(kWont, kEcho)},
                    AnswerRow{"echo_not_wanted_is_agreed_silently",
                              Event{Event::Kind::Dont, kEcho, ""}, ""},
                    AnswerRow{"an_unknown_option_asked_for_is_refused",
                              Event{Event::Kind::Do, 24, ""}, OptionCommand(kWont, 24)}),
    [](const testing::TestParamInfo<AnswerRow>& row) { return std::string(row.param.name); });

TEST(Negotiation, OpensWithBinaryAndSuppressGoAheadBothWaysAndTheComPortOption) {
  Negotiation rfc2217(true);
  EXPECT_EQ(rfc2217.Start(), OptionCommand(kWill, kBinary) + OptionCommand(kDo, kBinary) +
                                 OptionCommand(kWill, kSuppressGoAhead) +
                                 OptionCommand(kDo, kSuppressGoAhead) +
                                 OptionCommand(kWill, kComPort));
  EXPECT_FALSE(rfc2217.ComPortAgreed());
  rfc2217.Answer(kDoComPort);
  EXPECT_TRUE(rfc2217.ComPortAgreed());
  // Answering a request for a state already in force could set both sides replying to each other
  // without end.
  EXPECT_EQ(rfc2217.Answer(kDoComPort), "") << "a repeated request changes nothing: no loop";

  Negotiation refused(true);
  refused.Start();
  // The same option as above with the opposite reply. A refusal is recorded as such, so a caller
  // can tell it from an answer that has not come yet.
  refused.Answer(Event{Event::Kind::Dont, kComPort, ""});
  EXPECT_TRUE(refused.ComPortRefused());
  EXPECT_FALSE(refused.ComPortAgreed());
}

TEST(ComPortOption, CommandsAndAnswersReadAsTheyAreWritten) {
  // The rate goes out as four bytes, highest first: 115200 is 0x0001C200, hence 0, 1, 0xC2, 0.
  EXPECT_EQ(rfc2217::SetBaudRate(115200), Bytes({255, 250, 44, 1, 0, 1, 0xC2, 0, 255, 240}));
  EXPECT_EQ(rfc2217::SetBaudRate(0xFF), Bytes({255, 250, 44, 1, 0, 0, 0, 255, 255, 255, 240}))
      << "a 0xFF inside the value is doubled";
  // 101 is the server's form of command 1, which is 100 higher than the client's. ReadAnswer takes
  // the 100 off again, so the code compares equal to kSetBaudRate.
  const Decoded heard = Decode(Bytes({255, 250, 44, 101, 0, 0, 0, 255, 255, 255, 240}));
  ASSERT_EQ(heard.events.size(), 1u);
  rfc2217::Answer answer;
  ASSERT_TRUE(rfc2217::ReadAnswer(heard.events[0], answer));
  EXPECT_EQ(answer.code, rfc2217::kSetBaudRate);
  std::uint32_t baud = 0;
  ASSERT_TRUE(rfc2217::ReadBaudRate(answer, baud));
  EXPECT_EQ(baud, 255u);

  rfc2217::Answer ignored;
  EXPECT_FALSE(rfc2217::ReadAnswer(Event{Event::Kind::Sub, kComPort, Bytes({1, 0})}, ignored))
      << "a client's command code is no answer";
  // Here the code 101 would be a valid answer, but the option is 24, so it must be ignored.
  EXPECT_FALSE(rfc2217::ReadAnswer(Event{Event::Kind::Sub, 24, Bytes({101})}, ignored));
}

}  // namespace
