// The seven game keys drawn as a small pad, each lit while it is held: on the
// panel's free space below the ships in reserve, or over the field's bottom
// left corner.
#pragma once

#include <cstdint>

enum class EInputPlace : std::uint8_t { Panel, Field };

// `keys`: bit i for KeyState index i.
void DrawInputDisplay(std::uint8_t keys, EInputPlace place);
