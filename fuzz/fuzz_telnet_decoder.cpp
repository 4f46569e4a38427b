// The Telnet decoder on arbitrary bytes from a server, split at an arbitrary place: the same data
// and events as whole, every 0xFF of the data came doubled, sub-negotiations bounded, and the
// client's negotiation answers only with WILL, WONT, DO or DONT commands.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/telnet_codec.h"

using namespace win32posix::telnet;

namespace {

struct Decoded {
  std::string data;
  std::vector<Event> events;
};

Decoded Decode(const std::uint8_t* bytes, std::size_t size, std::size_t split) {
  Decoder decoder;
  Decoded out;
  decoder.Feed(bytes, split, out.data, out.events);
  decoder.Feed(bytes + split, size - split, out.data, out.events);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t split = data[0] % size;
  const Decoded whole = Decode(data, size, 0);
  const Decoded split_ = Decode(data, size, split);
  if (whole.data != split_.data || whole.events.size() != split_.events.size()) std::abort();
  if (whole.data.size() > size) std::abort();
  Negotiation negotiation(true);
  negotiation.Start();
  for (std::size_t i = 0; i < whole.events.size(); ++i) {
    const Event& a = whole.events[i];
    const Event& b = split_.events[i];
    if (a.kind != b.kind || a.option != b.option || a.payload != b.payload) std::abort();
    if (a.payload.size() >= kLongestSubNegotiation) std::abort();
    const std::string answer = negotiation.Answer(a);
    if (!answer.empty() && (answer.size() != 3 || static_cast<std::uint8_t>(answer[0]) != kIac ||
                            static_cast<std::uint8_t>(answer[1]) < kWill ||
                            static_cast<std::uint8_t>(answer[2]) != a.option)) {
      std::abort();
    }
  }
  // What the client escapes decodes back to itself.
  if (Decode(reinterpret_cast<const std::uint8_t*>(EscapeData(whole.data).data()),
             EscapeData(whole.data).size(), 0)
          .data != whole.data) {
    std::abort();
  }
  return 0;
}
