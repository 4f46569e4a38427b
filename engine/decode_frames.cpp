// The decoders' common part (held bytes and their stamps, the words), and the decoders that
// only cut: SLIP, COBS and a chosen frame-end byte.

#include "engine/decode_frames.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/checksums.h"

namespace {

struct DecodingRow {
  Decoding decoding;
  std::string_view word;
  std::string_view caption;
};

constexpr std::array kDecodings{
    DecodingRow{Decoding::None, "none", "None"},
    DecodingRow{Decoding::ModbusRtu, "modbus-rtu", "Modbus RTU"},
    DecodingRow{Decoding::ModbusAscii, "modbus-ascii", "Modbus ASCII"},
    DecodingRow{Decoding::Nmea, "nmea", "NMEA 0183"},
    DecodingRow{Decoding::Slip, "slip", "SLIP"},
    DecodingRow{Decoding::Cobs, "cobs", "COBS"},
    DecodingRow{Decoding::Delimiter, "delimiter", "Frames ending in a chosen byte"},
};

std::string ByteAt(std::size_t at) { return "at byte " + std::to_string(at + 1); }

// A SLIP or COBS frame's line: its bytes, then "SLIP ok  payload 2 bytes: 01 02" or
// "SLIP bad (fault)".
void Tell(std::string& text, std::string_view bytes, std::string_view coding,
          std::string_view payload, std::string_view fault) {
  AppendSpacedHex(text, bytes);
  text.append("  ").append(coding);
  if (!fault.empty()) {
    text.append(" bad (").append(fault).append(")");
    return;
  }
  text.append(" ok  payload ").append(std::to_string(payload.size())).append(" bytes");
  if (payload.empty()) return;
  text.append(": ");
  AppendSpacedHex(text, payload);
}

// RFC 1055: END ends a frame; ESC ESC_END and ESC ESC_ESC stand for END and ESC.
class SlipDecoder : public FrameDecoder {
  static constexpr char kEnd = '\xC0', kEsc = '\xDB', kEscEnd = '\xDC', kEscEsc = '\xDD';

  void Cut(bool, bool finish, DecodedFrames& out) override {
    while (start_ < held_.size()) {
      if (held_[start_] == kEnd) {  // an empty frame: the END that opens the next one
        ++start_;
        continue;
      }
      const std::size_t end = held_.find(kEnd, start_);
      if (end == std::string::npos && !finish) return;
      const std::size_t to = end == std::string::npos ? held_.size() : end + 1;
      Decode(Take(start_, to, DecodedFrame::Kind::Frame, out), end != std::string::npos);
    }
  }

  static void Decode(const Taken& frame, bool ended) {
    std::string_view body = frame.bytes;
    if (ended) body.remove_suffix(1);
    std::string payload;
    std::string fault;
    for (std::size_t i = 0; i < body.size() && fault.empty(); ++i) {
      if (body[i] != kEsc) {
        payload += body[i];
      } else if (i + 1 == body.size()) {
        fault = "escape at the end " + ByteAt(i);
      } else if (body[i + 1] == kEscEnd || body[i + 1] == kEscEsc) {
        payload += body[++i] == kEscEnd ? kEnd : kEsc;
      } else {
        fault =
            "broken escape DB " + HexByte(static_cast<std::uint8_t>(body[i + 1])) + " " + ByteAt(i);
      }
    }
    if (fault.empty() && !ended) fault = "no END";
    frame.record.good = fault.empty();
    Tell(frame.text, frame.bytes, "SLIP", payload, fault);
  }
};

// Consistent overhead byte stuffing: a zero byte ends a frame; each code byte tells how many
// bytes follow (less one) before the next zero of the payload.
class CobsDecoder : public FrameDecoder {
  void Cut(bool, bool finish, DecodedFrames& out) override {
    while (start_ < held_.size()) {
      if (held_[start_] == '\0') {
        ++start_;
        continue;
      }
      const std::size_t end = held_.find('\0', start_);
      if (end == std::string::npos && !finish) return;
      const std::size_t to = end == std::string::npos ? held_.size() : end + 1;
      Decode(Take(start_, to, DecodedFrame::Kind::Frame, out), end != std::string::npos);
    }
  }

  static void Decode(const Taken& frame, bool ended) {
    std::string_view body = frame.bytes;
    if (ended) body.remove_suffix(1);
    std::string payload;
    std::string fault;
    for (std::size_t i = 0; i < body.size();) {
      const auto code = static_cast<std::uint8_t>(body[i]);
      if (i + code > body.size()) {
        fault = "code byte " + HexByte(code) + " " + ByteAt(i) + " runs past the end";
        break;
      }
      payload.append(body.substr(i + 1, code - 1u));
      i += code;
      if (code < 0xFF && i < body.size()) payload += '\0';
    }
    if (fault.empty() && !ended) fault = "no zero byte at the end";
    frame.record.good = fault.empty();
    Tell(frame.text, frame.bytes, "COBS", payload, fault);
  }
};

// Frames end in a chosen byte; nothing is checked.
class DelimiterDecoder : public FrameDecoder {
 public:
  explicit DelimiterDecoder(char end) : end_(end) {}

 private:
  void Cut(bool, bool finish, DecodedFrames& out) override {
    while (start_ < held_.size()) {
      const std::size_t end = held_.find(end_, start_);
      if (end == std::string::npos && !finish) return;
      const std::size_t to = end == std::string::npos ? held_.size() : end + 1;
      const Taken frame = Take(start_, to, DecodedFrame::Kind::Raw, out);
      frame.text.append(frame.bytes);
    }
  }
  char end_;
};

}  // namespace

std::optional<Decoding> DecodingFromWord(std::string_view word) {
  for (const DecodingRow& row : kDecodings) {
    if (row.word == word) return row.decoding;
  }
  return std::nullopt;
}

std::string_view DecodingWord(Decoding decoding) {
  for (const DecodingRow& row : kDecodings) {
    if (row.decoding == decoding) return row.word;
  }
  return "none";
}

std::string_view DecodingCaption(Decoding decoding) {
  for (const DecodingRow& row : kDecodings) {
    if (row.decoding == decoding) return row.caption;
  }
  return "None";
}

std::vector<Decoding> Decodings() {
  std::vector<Decoding> all;
  for (const DecodingRow& row : kDecodings) all.push_back(row.decoding);
  return all;
}

std::string SpacedHex(std::string_view bytes) {
  std::string text;
  AppendSpacedHex(text, bytes);
  return text;
}

void AppendSpacedHex(std::string& text, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (bytes.empty()) return;
  // Written in place, not a character at a time: every byte of a fast line passes here.
  const std::size_t at = text.size();
  text.resize(at + bytes.size() * 3 - 1);
  char* out = text.data() + at;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (i > 0) *out++ = ' ';
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 15];
  }
}

namespace {

const std::string kNoStamp;

}  // namespace

const std::string& DecodedFrame::Stamp() const { return stamp ? *stamp : kNoStamp; }

const std::string& DecodedFrames::StampOf(const Frame& frame) const {
  const std::shared_ptr<const std::string>& stamp = stamps_[frame.stamp];
  return stamp ? *stamp : kNoStamp;
}

void DecodedFrames::Clear() {
  frames_.clear();
  bytes_.clear();
  text_.clear();
  stamps_.clear();
  deferred_ = 0;
}

// A tick's frames whose lines are written when first read: the frames, their bytes and the
// lines written already (DecodedFrames' own, taken whole). A read writes the lines of its
// chunk only: a paint reads the few lines it shows, of a tick of thousands.
class DeferredLines final : public rtl::LazyLines {
 public:
  std::size_t Count() const override { return frames_.size(); }
  std::string_view Line(std::size_t index) const override {
    const std::string& chunk = Chunk(index / kChunkLines);
    const std::size_t at = index % kChunkLines == 0 ? 0 : ends_[index - 1] + 1;
    return std::string_view(chunk).substr(at, ends_[index] - at);
  }
  const std::string& Text() const override {
    if (!textMade_) {
      textMade_ = true;
      std::size_t size = 0;
      for (std::size_t c = 0; c * kChunkLines < frames_.size(); ++c) size += Chunk(c).size() + 1;
      text_.reserve(size);
      for (std::size_t c = 0; c * kChunkLines < frames_.size(); ++c) {
        if (c > 0) text_ += '\n';
        text_ += Chunk(c);
      }
    }
    return text_;
  }
  std::size_t Capacity() const override {
    std::size_t chunks = 0;
    for (const std::string& chunk : chunks_) chunks += chunk.capacity();
    return frames_.capacity() * sizeof(DecodedFrames::Frame) + bytes_.capacity() +
           written_.capacity() + text_.capacity() + chunks + ends_.capacity() * sizeof(std::size_t);
  }

  // Takes the frames, their bytes and their written lines, handing back the memory of the last
  // ones it held for the next.
  void Swap(std::vector<DecodedFrames::Frame>& frames, std::string& bytes, std::string& written) {
    frames_.swap(frames);
    bytes_.swap(bytes);
    written_.swap(written);
    textMade_ = false;
    text_.clear();
    for (std::string& chunk : chunks_) chunk.clear();
    chunks_.resize((frames_.size() + kChunkLines - 1) / kChunkLines);
    made_.assign(chunks_.size(), false);
    ends_.resize(frames_.size());
  }

 private:
  static constexpr std::size_t kChunkLines = 256;

  // The lines of chunk `c`, written on the first read, a line break between two.
  const std::string& Chunk(std::size_t c) const {
    std::string& chunk = chunks_[c];
    if (made_[c]) return chunk;
    made_[c] = true;
    const std::size_t first = c * kChunkLines;
    const std::size_t last = std::min(frames_.size(), first + kChunkLines);
    for (std::size_t i = first; i < last; ++i) {
      const DecodedFrames::Frame& frame = frames_[i];
      if (i > first) chunk += '\n';
      if (frame.make != nullptr) {
        frame.make(chunk,
                   std::string_view(bytes_).substr(frame.bytesAt, frame.bytesEnd - frame.bytesAt),
                   frame.reading);
      } else {
        chunk.append(written_, frame.textAt, frame.textEnd - frame.textAt);
      }
      ends_[i] = chunk.size();
    }
    return chunk;
  }

  std::vector<DecodedFrames::Frame> frames_;
  std::string bytes_;
  std::string written_;
  mutable bool textMade_ = false;
  mutable std::string text_;
  mutable std::vector<std::string> chunks_;
  mutable std::vector<bool> made_;
  mutable std::vector<std::size_t> ends_;  // each line's end in its chunk
};

void DecodedFrames::MakeText() {
  if (deferred_ == 0) return;
  std::string text;
  text.reserve(text_.size() + bytes_.size() * 12);
  for (Frame& frame : frames_) {
    if (&frame != &frames_.front()) text += '\n';
    const std::size_t at = text.size();
    if (frame.make != nullptr) {
      frame.make(text, BytesOf(frame), frame.reading);
      frame.make = nullptr;
    } else {
      text.append(text_, frame.textAt, frame.textEnd - frame.textAt);
    }
    frame.textAt = static_cast<std::uint32_t>(at);
    frame.textEnd = static_cast<std::uint32_t>(text.size());
  }
  text_.swap(text);
  deferred_ = 0;
}

std::shared_ptr<const rtl::LazyLines> DecodedFrames::ShareLazy() {
  // As ShareText: the memory of lines no one holds any more is used again.
  constexpr std::size_t kMostFollowed = 64, kMostSpares = 2;
  std::shared_ptr<DeferredLines> handed;
  std::size_t spares = 0;
  std::erase_if(lazy_, [&](const std::shared_ptr<DeferredLines>& lines) {
    if (lines.use_count() > 1) return false;
    if (!handed) {
      handed = lines;
      return false;
    }
    return ++spares > kMostSpares;
  });
  if (!handed) {
    handed = std::make_shared<DeferredLines>();
    if (lazy_.size() == kMostFollowed) lazy_.erase(lazy_.begin());
    lazy_.push_back(handed);
  }
  const std::size_t frames = frames_.size(), bytes = bytes_.size(), text = text_.size();
  handed->Swap(frames_, bytes_, text_);
  Clear();
  // The next tick's are about as many: grown a frame at a time, they copied themselves into
  // fresh memory at every doubling.
  if (frames_.capacity() < frames + frames / 16) frames_.reserve(frames + frames / 8);
  if (bytes_.capacity() < bytes + bytes / 16) bytes_.reserve(bytes + bytes / 8);
  if (text_.capacity() < text + text / 16) text_.reserve(text + text / 8);
  return handed;
}

std::shared_ptr<const std::string> DecodedFrames::ShareText() {
  // A pane of 100000 lines holds a few dozen of a fast line's texts; past that many, a text is
  // not followed. Of the texts no one holds, the largest is used and two more kept for the next
  // ticks; the rest are let go of (a pane cleared lets go of all of them at once).
  constexpr std::size_t kMostFollowed = 64, kMostSpares = 2;
  std::vector<std::shared_ptr<std::string>> free;
  std::erase_if(shared_, [&](std::shared_ptr<std::string>& text) {
    if (text.use_count() > 1) return false;
    free.push_back(std::move(text));
    return true;
  });
  std::sort(free.begin(), free.end(),
            [](const auto& a, const auto& b) { return a->capacity() > b->capacity(); });
  if (free.size() > kMostSpares + 1) free.resize(kMostSpares + 1);
  std::shared_ptr<std::string> handed;
  const std::size_t size = text_.size();
  if (!free.empty()) {
    handed = free.front();
    handed->swap(text_);
    text_.clear();
  } else {
    handed = std::make_shared<std::string>(std::move(text_));
    text_ = {};
  }
  // The next text is about as large as this one: grown as it is written, it copied itself into
  // fresh memory at every doubling (a few bytes more than the last took a copy of all).
  // Memory that already leaves some room is kept as it is.
  if (text_.capacity() < size + size / 16) text_.reserve(size + size / 8);
  for (auto& text : free) shared_.push_back(std::move(text));
  if (free.empty()) {
    if (shared_.size() == kMostFollowed) shared_.erase(shared_.begin());
    shared_.push_back(handed);
  }
  Clear();
  return handed;
}

void DecodedFrames::AppendTo(std::vector<DecodedFrame>& out) const {
  out.reserve(out.size() + frames_.size());
  for (const Frame& frame : frames_) {
    DecodedFrame& one = out.emplace_back();
    one.kind = frame.kind;
    one.good = frame.good;
    one.bytes = BytesOf(frame);
    one.text = TextOf(frame);
    one.stamp = stamps_[frame.stamp];
  }
}

void FrameDecoder::Feed(std::string_view bytes, bool packetEnds, std::string_view stamp,
                        std::vector<DecodedFrame>& out) {
  DecodedFrames frames;
  Feed(bytes, packetEnds, stamp, frames);
  frames.AppendTo(out);
}

void FrameDecoder::Finish(std::vector<DecodedFrame>& out) {
  DecodedFrames frames;
  Finish(frames);
  frames.AppendTo(out);
}

void FrameDecoder::Feed(std::string_view bytes, bool packetEnds, std::string_view stamp,
                        DecodedFrames& out) {
  // What was taken goes; the stamp of the first byte still held stays.
  if (start_ > 0) {
    held_.erase(0, start_);
    auto first = std::find_if(stamps_.begin(), stamps_.end(),
                              [&](const auto& mark) { return mark.first > start_; });
    if (first != stamps_.begin()) --first;
    stamps_.erase(stamps_.begin(), first);
    for (auto& mark : stamps_) mark.first = mark.first > start_ ? mark.first - start_ : 0;
    start_ = 0;
  }
  if (held_.empty()) stamps_.clear();
  carried_ = held_.size();
  if (!bytes.empty()) {
    stamps_.emplace_back(held_.size(), std::make_shared<const std::string>(stamp));
    held_.append(bytes);
  }
  CutInto(packetEnds, false, out);
  // A frame that never ends is told as it stands rather than held without end.
  if (Held() > kMostFrameBytes) CutInto(true, true, out);
}

void FrameDecoder::Finish(DecodedFrames& out) {
  carried_ = held_.size();
  CutInto(true, true, out);
  held_.clear();
  stamps_.clear();
  start_ = carried_ = 0;
}

void FrameDecoder::CutInto(bool packetEnds, bool finish, DecodedFrames& out) {
  Cut(packetEnds, finish, out);
  if (!out.frames_.empty()) {
    out.frames_.back().textEnd = static_cast<std::uint32_t>(out.text_.size());
  }
}

const std::shared_ptr<const std::string>& FrameDecoder::StampAt(std::size_t at) const {
  static const std::shared_ptr<const std::string> none;
  const std::shared_ptr<const std::string>* stamp = &none;
  for (const auto& mark : stamps_) {
    if (mark.first > at) break;
    stamp = &mark.second;
  }
  return *stamp;
}

FrameDecoder::Taken FrameDecoder::Take(std::size_t from, std::size_t to, DecodedFrame::Kind kind,
                                       DecodedFrames& out) {
  // The frame before is written whole; a line break parts its line from this one's. A line
  // left to be written has none to part: the lines are put together when written.
  if (!out.frames_.empty()) {
    DecodedFrames::Frame& before = out.frames_.back();
    before.textEnd = static_cast<std::uint32_t>(out.text_.size());
    if (before.make == nullptr) out.text_ += '\n';
  }
  const std::shared_ptr<const std::string>& stamp = StampAt(from);
  if (out.stamps_.empty() || out.stamps_.back() != stamp) out.stamps_.push_back(stamp);
  DecodedFrames::Frame& frame = out.frames_.emplace_back();
  frame.kind = kind;
  frame.good = kind != DecodedFrame::Kind::NoFrame;
  frame.bytesAt = static_cast<std::uint32_t>(out.bytes_.size());
  out.bytes_.append(held_.data() + from, to - from);
  frame.bytesEnd = static_cast<std::uint32_t>(out.bytes_.size());
  frame.textAt = frame.textEnd = static_cast<std::uint32_t>(out.text_.size());
  frame.stamp = static_cast<std::uint32_t>(out.stamps_.size() - 1);
  start_ = to;
  return {frame, std::string_view(held_).substr(from, to - from), out.text_};
}

bool FrameDecoder::Defer(const Taken& frame, DecodedFrames::LineMaker make, std::uint32_t reading,
                         DecodedFrames& out) {
  if (!out.defer_) return false;
  frame.record.make = make;
  frame.record.reading = reading;
  ++out.deferred_;
  return true;
}

std::unique_ptr<FrameDecoder> MakeSlipDecoder() { return std::make_unique<SlipDecoder>(); }
std::unique_ptr<FrameDecoder> MakeCobsDecoder() { return std::make_unique<CobsDecoder>(); }
std::unique_ptr<FrameDecoder> MakeDelimiterDecoder(std::uint8_t frameEnd) {
  return std::make_unique<DelimiterDecoder>(static_cast<char>(frameEnd));
}
