// A decoder (FUZZ_DECODING, one target each) fed any bytes in packets of any sizes: every byte
// comes out in exactly one frame or "no frame" line, in order (SLIP and COBS drop only the empty
// frames between two delimiters), nothing is held past Finish, and every line is whole. Lines
// left to be written when read, as a fast line's go to the pane, read as the lines written at
// once, in whatever order they are read.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/decode_frames.h"
#include "engine/decoders.h"

namespace {

constexpr Decoding kDecoding = Decoding::FUZZ_DECODING;

void Check(bool fact) {
  if (!fact) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the frame end and the packet sizes; the rest is the line.
  const std::uint8_t control = data[0];
  std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::unique_ptr<FrameDecoder> decoder = MakeFrameDecoder(kDecoding, control);
  std::vector<DecodedFrame> frames;
  std::string_view rest = line;
  std::size_t round = 0;
  while (!rest.empty()) {
    const std::size_t take =
        std::min<std::size_t>(rest.size(), 1 + (control * 7 + round * 13) % 300);
    decoder->Feed(rest.substr(0, take), (round + control) % 3 != 0, "s", frames);
    rest.remove_prefix(take);
    ++round;
  }
  decoder->Finish(frames);
  Check(decoder->Held() == 0);

  if (kDecoding != Decoding::Delimiter) {
    const std::unique_ptr<FrameDecoder> deferring = MakeFrameDecoder(kDecoding, control);
    std::vector<std::string> read;
    auto readTick = [&](DecodedFrames& tick) {
      if (!tick.Deferred()) {
        tick.MakeText();
        for (const auto& frame : tick.Frames()) read.emplace_back(tick.TextOf(frame));
        return;
      }
      // The newest line first, as a paint reads them.
      const std::shared_ptr<const rtl::LazyLines> lines = tick.ShareLazy();
      const std::size_t first = read.size();
      read.resize(first + lines->Count());
      for (std::size_t i = lines->Count(); i-- > 0;) read[first + i] = lines->Line(i);
    };
    rest = line;
    round = 0;
    DecodedFrames tick;
    while (!rest.empty()) {
      const std::size_t take =
          std::min<std::size_t>(rest.size(), 1 + (control * 7 + round * 13) % 300);
      tick.Clear();
      tick.Defer(true);
      deferring->Feed(rest.substr(0, take), (round + control) % 3 != 0, "s", tick);
      readTick(tick);
      rest.remove_prefix(take);
      ++round;
    }
    tick.Clear();
    tick.Defer(false);
    deferring->Finish(tick);
    readTick(tick);
    Check(read.size() == frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) Check(read[i] == frames[i].text);
  }
  std::string again;
  for (const DecodedFrame& frame : frames) {
    Check(!frame.bytes.empty());
    Check(frame.Stamp() == "s");
    Check(frame.kind != DecodedFrame::Kind::NoFrame || !frame.good);
    if (frame.kind != DecodedFrame::Kind::Raw) {
      // One pane line each.
      Check(frame.text.find_first_of("\r\n") == std::string::npos);
    } else {
      Check(frame.text == frame.bytes);
    }
    again += frame.bytes;
  }
  if (kDecoding == Decoding::Slip || kDecoding == Decoding::Cobs) {
    const char end = kDecoding == Decoding::Slip ? '\xC0' : '\0';
    std::string kept;
    for (std::size_t i = 0, j = 0; i < line.size(); ++i) {
      // A delimiter that is not taken into a frame opens an empty one.
      if (j < again.size() && again[j] == line[i]) {
        ++j;
        continue;
      }
      Check(line[i] == end);
    }
  } else {
    Check(again == line);
  }
  return 0;
}
