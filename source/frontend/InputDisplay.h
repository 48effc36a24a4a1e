// The seven game keys in a row, each lit while it is held: at the panel's
// foot under the game's name, or over the field's bottom left corner.
#pragma once

#include <cstdint>

enum class EInputPlace : std::uint8_t { Panel, Field };

// `keys`: bit i for KeyState index i.
void DrawInputDisplay(std::uint8_t keys, EInputPlace place);
