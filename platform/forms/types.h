#pragma once
// Small value types shared by the form-and-control classes.

#include <cstdint>
#include <functional>
#include <string>

namespace forms {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// Keys a handler can be told of, by their virtual-key codes; a handler that takes the key sets
// it to vkNone, so the control does nothing more with it.
enum TKey : unsigned { vkNone = 0, vkUp = 38, vkDown = 40 };
using TKeyEvent = std::function<void(TObject* sender, TKey& key)>;

enum class TModalResult { mrNone, mrOk, mrCancel };
using enum TModalResult;

enum class TCloseAction { caNone, caHide, caFree };
using enum TCloseAction;
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

// Sides of the parent a control keeps its distance to when the parent is resized.
enum TAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
constexpr TAnchors kDefaultAnchors = akLeft | akTop;

struct TColor {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool system = true;  // true: the platform's own colour for the role
  static TColor System() { return {}; }
  static TColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, false}; }
};

// A font by face name and pixel height (negative: character height, as designed). A face the
// machine lacks is replaced by a condensed sans where one is installed, else by the system sans,
// at the same pixel height. The defaults are the design's font, which both windows use.
struct TFont {
  std::string name = "MS Sans Serif";
  int height = -11;
  TColor color = TColor::System();
};

}  // namespace forms
