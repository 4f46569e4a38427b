#pragma once
// Protocol frames found in the received bytes (or in a sent line), each with its checksum
// verdict and its fields in words: Modbus RTU and ASCII, NMEA 0183, SLIP, COBS, or frames cut
// at a chosen byte. A decoder is fed the bytes as the receive loop cuts them into packets and
// holds what does not make a frame yet. Pure: no port, no window.
//
// A line reads: the frame's bytes (hex for binary protocols, the text for NMEA and Modbus
// ASCII), two blanks, the verdict, two blanks, the fields:
//   01 03 00 00 00 02 C4 0B  CRC ok  unit 1 Read Holding Registers start 0 quantity 2
// Verdicts: "CRC ok", "CRC bad (got 0x0BC5, want 0x0BC4)", "LRC ok", "LRC bad (...)",
// "checksum ok", "checksum bad (...)", "SLIP ok", "SLIP bad (...)", "COBS ok", "COBS bad (...)".
// Bytes that belong to no frame read "no frame".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/lazy_lines.h"

enum class Decoding { None, ModbusRtu, ModbusAscii, Nmea, Slip, Cobs, Delimiter };

// The words of --decode= and the options file ("none", "modbus-rtu", "modbus-ascii", "nmea",
// "slip", "cobs"; "delimiter" too, which --frame-end= chooses), and back; nullopt for any other.
std::optional<Decoding> DecodingFromWord(std::string_view word);
std::string_view DecodingWord(Decoding decoding);
// What the "Decode as" menu calls it ("Modbus RTU", ...).
std::string_view DecodingCaption(Decoding decoding);
// Every decoding, in the menu's order.
std::vector<Decoding> Decodings();

// A frame, or bytes that belong to none.
struct DecodedFrame {
  enum class Kind {
    Frame,    // a protocol frame: `text` is its shown line
    Raw,      // a frame cut at the chosen byte: shown as the pane shows bytes
    NoFrame,  // bytes outside any frame: `text` is their shown line
  };
  Kind kind = Kind::Frame;
  bool good = true;   // its checksum or coding holds (false for NoFrame)
  std::string bytes;  // as they came
  std::string text;   // the line shown, without a time stamp
  // The stamp given with the bytes its first byte came in (shared: many frames have one).
  std::shared_ptr<const std::string> stamp;
  const std::string& Stamp() const;
};

// Frames as DecodedFrame holds them, but the lines of all of them in one text and their bytes
// in one string: a fast line brings thousands of frames a tick, and this way they cost no
// allocation each once the texts have grown, and reach the pane as one text.
class DeferredLines;

class DecodedFrames {
 public:
  // Writes a frame's line from its bytes and what its decoder knew of it then (`reading`).
  using LineMaker = void (*)(std::string& text, std::string_view bytes, std::uint32_t reading);
  struct Frame {
    DecodedFrame::Kind kind = DecodedFrame::Kind::Frame;
    bool good = true;
    // Where its bytes and its line lie in the frames' bytes and text (BytesOf, TextOf), and
    // which of their stamps is its (StampOf). 32 bits each: a tick's frames are kept until the
    // pane lets go of their lines, thousands a tick, and a tick's text is far below 4 GB.
    std::uint32_t bytesAt = 0, bytesEnd = 0;
    std::uint32_t textAt = 0, textEnd = 0;
    std::uint32_t stamp = 0;
    // A line not written yet (Defer): how to write it.
    LineMaker make = nullptr;
    std::uint32_t reading = 0;
  };
  // Whether decoders may leave good frames' lines to be written when first read (ShareLazy),
  // for a tick whose frames go to the pane alone, without stamps. Off until set.
  void Defer(bool defer) { defer_ = defer; }
  bool Deferring() const { return defer_; }
  // Some frame's line is not written yet: TextOf and LinesOf read it only after MakeText.
  bool Deferred() const { return deferred_ > 0; }
  // Writes the lines not written yet, so that the text holds all of them.
  void MakeText();
  // As ShareText, the lines not written yet written only when first read: a fast line's
  // lines are dropped from the pane's scrollback far more often than read.
  std::shared_ptr<const rtl::LazyLines> ShareLazy();
  const std::vector<Frame>& Frames() const { return frames_; }
  std::string_view BytesOf(const Frame& frame) const {
    return std::string_view(bytes_).substr(frame.bytesAt, frame.bytesEnd - frame.bytesAt);
  }
  std::string_view TextOf(const Frame& frame) const {
    return std::string_view(text_).substr(frame.textAt, frame.textEnd - frame.textAt);
  }
  // The lines of the frames from `first` to `last`, one after another with a line break
  // between two, as the pane takes them; for frames whose lines hold no break (all but Raw).
  std::string_view LinesOf(const Frame& first, const Frame& last) const {
    return std::string_view(text_).substr(first.textAt, last.textEnd - first.textAt);
  }
  const std::string& StampOf(const Frame& frame) const;
  // Forgets the frames, keeping the memory for the next ones.
  void Clear();
  // Forgets the frames, handing over the text of their lines whole, to be kept as it is (the
  // pane and its redraw record share it). The next frames' text is written into the memory of
  // a text handed over before that no one holds any more, or else into memory as large as this
  // one's: a fast line hands over a text of hundreds of KB many times a second, and fresh
  // memory for each cost more in page faults than the writing, and a text grown a line at a
  // time copied itself at every doubling.
  std::shared_ptr<const std::string> ShareText();
  // The frames one by one, appended to `out`; their lines must all be written (MakeText).
  void AppendTo(std::vector<DecodedFrame>& out) const;

 private:
  friend class FrameDecoder;
  std::vector<Frame> frames_;
  std::string bytes_;
  std::string text_;
  std::vector<std::shared_ptr<const std::string>> stamps_;
  // Texts handed over by ShareText, whose memory is used again once they are let go of.
  std::vector<std::shared_ptr<std::string>> shared_;
  // The same for ShareLazy.
  std::vector<std::shared_ptr<DeferredLines>> lazy_;
  bool defer_ = false;
  std::size_t deferred_ = 0;
};

class FrameDecoder {
 public:
  virtual ~FrameDecoder() = default;
  // Bytes as they came, `packetEnds` when the line fell silent after them (Modbus RTU ends a
  // frame there), `stamp` the time stamp of the packet they belong to. Appends the frames they
  // complete to `out`; what may still become a frame is held for the next bytes.
  void Feed(std::string_view bytes, bool packetEnds, std::string_view stamp, DecodedFrames& out);
  void Feed(std::string_view bytes, bool packetEnds, std::string_view stamp,
            std::vector<DecodedFrame>& out);
  // Appends what is held as it stands (a frame cut short, or no frame); nothing is held after.
  void Finish(DecodedFrames& out);
  void Finish(std::vector<DecodedFrame>& out);
  // Bytes held for the next Feed.
  std::size_t Held() const { return held_.size() - start_; }

 protected:
  // A frame being taken: the decoder sets its kind and verdict and appends its line to `text`
  // before it takes the next one.
  struct Taken {
    DecodedFrames::Frame& record;
    std::string_view bytes;
    std::string& text;
  };
  // Takes frames from held_ (from start_), advancing start_ past what it took; `packetEnds` as
  // for Feed, `finish` when nothing more will come.
  virtual void Cut(bool packetEnds, bool finish, DecodedFrames& out) = 0;
  // The held bytes [from, to) as a frame of `kind`; start_ moves to `to`.
  Taken Take(std::size_t from, std::size_t to, DecodedFrame::Kind kind, DecodedFrames& out);
  // Leaves the frame's line to `make` (with `reading`) when `out` lets lines wait (Deferring);
  // false when it does not, and the line is to be written now.
  static bool Defer(const Taken& frame, DecodedFrames::LineMaker make, std::uint32_t reading,
                    DecodedFrames& out);
  std::string held_;
  std::size_t start_ = 0;
  // How many held bytes came in earlier packets than the last Feed's.
  std::size_t carried_ = 0;

 private:
  void CutInto(bool packetEnds, bool finish, DecodedFrames& out);
  const std::shared_ptr<const std::string>& StampAt(std::size_t at) const;
  // Where each packet's bytes begin in held_, and its stamp.
  std::vector<std::pair<std::size_t, std::shared_ptr<const std::string>>> stamps_;
};

// The decoders that only cut (decoders.h chooses among all of them).
std::unique_ptr<FrameDecoder> MakeSlipDecoder();
std::unique_ptr<FrameDecoder> MakeCobsDecoder();
std::unique_ptr<FrameDecoder> MakeDelimiterDecoder(std::uint8_t frameEnd);

// Bytes as upper-case hex pairs separated by blanks ("01 03 C4"); appended to `text`.
std::string SpacedHex(std::string_view bytes);
void AppendSpacedHex(std::string& text, std::string_view bytes);

// A frame is never held longer than this; past it the bytes are told as they stand.
inline constexpr std::size_t kMostFrameBytes = 64 * 1024;
