/*
 * Turns a mover's position into whole-pixel coordinates for DrawImage.
 */
#include "Sprite.h"

#include "Platform.h"

void DrawAt(const CMover& mover, int offsetX, int offsetY, int image) {
  DrawImage(static_cast<int>(mover.X) - offsetX, static_cast<int>(mover.Y) - offsetY, image);
}
