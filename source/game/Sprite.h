// The drawing anchor every sprite shares.
#pragma once

#include "Task.h"

// Draws `image` with its top-left corner at the mover's position truncated
// toward zero, less the given offsets.
void DrawAt(const CMover& mover, int offsetX, int offsetY, int image);
