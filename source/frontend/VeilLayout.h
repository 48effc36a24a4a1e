// The options and practice screens: both drawn over the veil
// (data/image/options.png) in the 500-pixel field left of the panel, their
// lines laid out alike.
#pragma once

#include <cstdint>

#include "Platform.h"

namespace veil {

inline const char* const VeilPicture = "data/image/options.png";
inline const char* const BlipSound = "data/sound/14.wav";  // a value changed

// In pixels: the labels, the values, the heading, the first line under the
// veil's first rule (y 66), the line about the chosen one and the help.
inline constexpr int LabelX = 40;
inline constexpr int CursorShift = 5;
inline constexpr int ValueX = 210;
inline constexpr int HeadingY = 44;
inline constexpr int FirstLineY = 72;
inline constexpr int AboutY = 432;
inline constexpr int HelpY = 454;

inline const std::uint32_t White = ColorOf(255, 255, 255);
inline const std::uint32_t Red = ColorOf(255, 0, 0);

// A line's label; a chosen one is drawn as the title draws its cursor: "⇒"
// and red, CursorShift further right. Its colour, for the rest of the line.
inline std::uint32_t DrawLabel(int y, const char* label, bool chosen) {
  const std::uint32_t colour = chosen ? Red : White;
  if (chosen) {
    DrawTextFormatted(LabelX + CursorShift, y, colour, "⇒%s", label);
  } else {
    DrawTextFormatted(LabelX, y, colour, "%s", label);
  }
  return colour;
}

}  // namespace veil
