#include "InputDisplay.h"

#include "Main.h"
#include "Platform.h"

namespace {

// Where each key's label goes from the display's top left corner, in pixels:
// the cursor keys as a cross, then Z, X and Escape in a row below.
struct SKeyPlace {
  const char* Label;
  int X;
  int Y;
};
constexpr SKeyPlace KeyPlaces[KEY_COUNT] = {
    {"←", 0, 18},  {"↑", 18, 0},  {"→", 36, 18},    {"↓", 18, 18},
    {"Z", 64, 18}, {"X", 82, 18}, {"ESC", 100, 18},
};
// The panel is light: dark when up, red when held. Over the field: grey and white.
constexpr int PanelX = 510;
constexpr int PanelY = 260;
constexpr int FieldX = 8;
constexpr int FieldY = 360;

}  // namespace

void DrawInputDisplay(std::uint8_t keys, EInputPlace place) {
  const bool panel = place == EInputPlace::Panel;
  const int left = panel ? PanelX : FieldX;
  const int top = panel ? PanelY : FieldY;
  const std::uint32_t held = panel ? ColorOf(230, 0, 0) : ColorOf(255, 255, 255);
  const std::uint32_t up = panel ? ColorOf(96, 96, 96) : ColorOf(110, 110, 110);
  for (int i = 0; i < KEY_COUNT; i++) {
    const SKeyPlace& key = KeyPlaces[i];
    const bool down = ((keys >> i) & 1) != 0;
    DrawTextFormatted(left + key.X, top + key.Y, down ? held : up, "%s", key.Label);
  }
}
