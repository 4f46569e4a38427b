#pragma once
// Every decoder, chosen by its name: the one place that knows them all.

#include <cstdint>
#include <memory>

#include "engine/decode_frames.h"

// A decoder for `decoding`; `frameEnd` is the byte a Delimiter decoder cuts at. None gives none.
std::unique_ptr<FrameDecoder> MakeFrameDecoder(Decoding decoding, std::uint8_t frameEnd);
