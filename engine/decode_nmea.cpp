/*
 * Cuts a stream of received bytes into NMEA sentences and writes a line of text for each one. Cut
 * walks the held bytes from start_: a run from "$" or "!" to a line feed goes through Check, which
 * tests the checksum and has Fields spell out the address and numbered values. Other bytes, and
 * sentences broken off by a new start, go to NoFrame. The two name lookups at the end serve Fields
 * and outside callers alike, from fixed tables.
 */
#include "engine/decode_nmea.h"

#include <array>
#include <string>
#include <utility>

#include "engine/checksums.h"

namespace {

// The longest sentence the standard allows is 82 characters; a longer run is let go of at
// this length, so that junk never holds the line back for long.
constexpr std::size_t kLongestSentence = 1024;

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTalkers{{
    {"GP", "GPS"},
    {"GL", "GLONASS"},
    {"GA", "Galileo"},
    {"GB", "BeiDou"},
    {"BD", "BeiDou"},
    {"GQ", "QZSS"},
    {"GN", "GNSS"},
    {"AI", "AIS"},
    {"HC", "heading compass"},
    {"II", "integrated instrumentation"},
    {"IN", "integrated navigation"},
    {"SD", "depth sounder"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kSentences{{
    {"GGA", "fix data"},
    {"GLL", "position"},
    {"GSA", "DOP and active satellites"},
    {"GSV", "satellites in view"},
    {"RMC", "recommended minimum data"},
    {"VTG", "course and speed over ground"},
    {"ZDA", "time and date"},
    {"GNS", "fix data"},
    {"GST", "pseudorange error statistics"},
    {"HDT", "heading, true"},
    {"HDG", "heading, deviation and variation"},
    {"DBT", "depth below transducer"},
    {"DPT", "depth"},
    {"MWV", "wind speed and angle"},
    {"VHW", "water speed and heading"},
    {"VDM", "AIS message"},
    {"VDO", "AIS own-vessel message"},
}};

bool Printable(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  }
  return true;
}

// Junk is shown as text when it is plain text, else as hex.
std::string NoFrameText(std::string_view bytes) {
  return (Printable(bytes) ? std::string(bytes) : SpacedHex(bytes)) + "  no frame";
}

// A code with no known name is shown bare, without empty brackets.
std::string Named(std::string_view what, std::string_view name) {
  return name.empty() ? std::string(what) : std::string(what) + " (" + std::string(name) + ")";
}

// "talker GP (GPS) sentence GGA (fix data) fields 1=123519 2=4807.038 ..."
std::string Fields(std::string_view body) {
  const std::size_t comma = body.find(',');
  const std::string_view address = body.substr(0, comma);
  std::string text;
  // Tested before the talker split, so "PGRME" reads as "proprietary GRME" and not as a talker
  // "PG".
  if (address.starts_with('P') && address.size() > 1) {
    text = "proprietary " + std::string(address.substr(1));
  } else if (address.size() >= 3) {
    const std::string_view talker = address.substr(0, 2), sentence = address.substr(2);
    text = "talker " + Named(talker, NmeaTalkerName(talker)) + " sentence " +
           Named(sentence, NmeaSentenceName(sentence));
  } else {
    text = "address " + std::string(address);
  }
  if (comma == std::string_view::npos) return text;
  text += " fields";
  std::string_view rest = body.substr(comma + 1);
  // Empty fields keep their number, so positions stay true: "A,,B" gives 1=A 2= 3=B, and a
  // trailing comma gives one last empty field.
  for (int field = 1;; ++field) {
    const std::size_t next = rest.find(',');
    text += " " + std::to_string(field) + "=" + std::string(rest.substr(0, next));
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  return text;
}

// A sentence's verdict into `record`, its line appended to `text`.
void Check(DecodedFrames::Frame& record, std::string_view bytes, std::string& text) {
  // Needs bytes that begin with "$" or "!", as Cut ensures; the substr(1) below relies on a first
  // character being there.
  std::string_view line = bytes;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A sentence is text: a control byte inside makes it none.
  if (!Printable(line)) {
    record.kind = DecodedFrame::Kind::NoFrame;
    record.good = false;
    text += NoFrameText(line);
    return;
  }
  const std::size_t star = line.rfind('*');
  std::string verdict;
  std::string_view body = line.substr(1);
  // Only a "*" followed by exactly two hex digits at the very end counts as a checksum; otherwise
  // the "*" and what follows stay in the body and are shown with the fields.
  if (star != std::string_view::npos && star + 3 == line.size() &&
      HexDigitValue(line[star + 1]) >= 0 && HexDigitValue(line[star + 2]) >= 0) {
    // The start character and the "*" are left out of the sum: for "$AB*03" star is 3, the body is
    // "AB", and 0x41 XOR 0x42 gives 0x03, a match.
    body = line.substr(1, star - 1);
    const auto got = static_cast<std::uint8_t>(HexDigitValue(line[star + 1]) * 16 +
                                               HexDigitValue(line[star + 2]));
    const std::uint8_t want = XorSum(body);
    record.good = got == want;
    verdict = record.good
                  ? "checksum ok"
                  : "checksum bad (got 0x" + HexByte(got) + ", want 0x" + HexByte(want) + ")";
  } else {
    // A missing checksum is not held against the sentence: record.good stays as it was.
    verdict = "no checksum";
  }
  text.append(line).append("  ").append(verdict).append("  ").append(Fields(body));
}

class NmeaDecoder : public FrameDecoder {
  void Cut(bool packetEnds, bool finish, DecodedFrames& out) override {
    while (start_ < held_.size()) {
      const char first = held_[start_];
      if (first != '$' && first != '!') {
        // The byte at start_ is no start character, so a hit lies further on and the junk taken is
        // never empty.
        const std::size_t next = held_.find_first_of("$!", start_);
        if (next == std::string::npos && !packetEnds && !finish) return;
        NoFrame(next == std::string::npos ? held_.size() : next, out);
        continue;
      }
      const std::size_t lf = held_.find('\n', start_);
      const std::size_t next = held_.find_first_of("$!", start_ + 1);
      // A sentence cut short by the next one's start.
      if (next != std::string::npos && (lf == std::string::npos || next < lf)) {
        NoFrame(next, out);
        continue;
      }
      if (lf == std::string::npos) {
        // The end of a packet alone does not end a sentence, since its rest may come in the next
        // packet; only finish or too many held bytes gives it up.
        if (!finish && Held() <= kLongestSentence) return;
        NoFrame(held_.size(), out);
        continue;
      }
      // The line feed is taken along, so that the next round begins after it; Check strips it from
      // the text.
      const Taken frame = Take(start_, lf + 1, DecodedFrame::Kind::Frame, out);
      Check(frame.record, frame.bytes, frame.text);
    }
  }

  void NoFrame(std::size_t to, DecodedFrames& out) {
    const Taken junk = Take(start_, to, DecodedFrame::Kind::NoFrame, out);
    junk.text += NoFrameText(junk.bytes);
  }
};

}  // namespace

std::unique_ptr<FrameDecoder> MakeNmeaDecoder() { return std::make_unique<NmeaDecoder>(); }

std::string_view NmeaTalkerName(std::string_view talker) {
  for (const auto& [code, name] : kTalkers) {
    if (code == talker) return name;
  }
  return {};
}

// The match is exact and case-sensitive, and the view returned points at a string literal, so it
// stays valid for the whole run.
std::string_view NmeaSentenceName(std::string_view sentence) {
  for (const auto& [code, name] : kSentences) {
    if (code == sentence) return name;
  }
  return {};
}
