#include "InputDisplay.h"

#include "Main.h"
#include "Platform.h"

namespace {

// Where each key's label goes from the display's left end, in pixels: the
// cursor keys (full-width arrows), then Z, X and Escape, in one row.
struct SKeyPlace {
  const char* Label;
  int X;
};
constexpr SKeyPlace KeyPlaces[KEY_COUNT] = {
    {"←", 0}, {"↑", 16}, {"→", 48}, {"↓", 32}, {"Z", 70}, {"X", 84}, {"ESC", 98},
};
// Under the game's name at the panel's foot, or over the field's bottom left
// corner above the theatre's timeline.
constexpr int PanelX = 504;
constexpr int PanelY = 458;
constexpr int FieldX = 8;
constexpr int FieldY = 384;
const std::uint32_t Held = ColorOf(255, 64, 64);
const std::uint32_t Up = ColorOf(120, 120, 120);

}  // namespace

void DrawInputDisplay(std::uint8_t keys, EInputPlace place) {
  const bool panel = place == EInputPlace::Panel;
  const int left = panel ? PanelX : FieldX;
  const int top = panel ? PanelY : FieldY;
  for (int i = 0; i < KEY_COUNT; i++) {
    const SKeyPlace& key = KeyPlaces[i];
    const bool down = ((keys >> i) & 1) != 0;
    DrawTextFormatted(left + key.X, top, down ? Held : Up, "%s", key.Label);
  }
}
