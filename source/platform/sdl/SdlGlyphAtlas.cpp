/*
 * Packs glyph bitmaps left to right into shelves on the newest page, opening another page when the
 * shelves reach the bottom.
 */
#include "SdlGlyphAtlas.h"

#include <algorithm>

namespace {

// A page holds about a thousand 16-pixel glyphs; a second one is started only
// if the text ever outgrows it.
constexpr int AtlasSize = 512;
constexpr int AtlasGap = 1;

}  // namespace

bool CGlyphAtlas::Add(SDL_Renderer* renderer, const SDL_Surface* bitmap, GlyphPlace& place) {
  const int width = bitmap->w;
  const int height = bitmap->h;
  if (width <= 0 || height <= 0 || width > AtlasSize || height > AtlasSize) return false;
  // With ShelfX at 500, a 16-wide glyph would end at 516, past 512, so a new shelf starts below
  // the tallest glyph.
  if (ShelfX + width > AtlasSize) {
    ShelfX = 0;
    ShelfY += ShelfHeight + AtlasGap;
    ShelfHeight = 0;
  }
  // Tested after the shelf wrap, which may have pushed ShelfY too low.
  if (Pages.empty() || ShelfY + height > AtlasSize) {
    SDL_Texture* page = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STATIC, AtlasSize, AtlasSize);
    if (page == nullptr) return false;
    SDL_SetTextureBlendMode(page, SDL_BLENDMODE_BLEND);
    Pages.push_back(page);
    ShelfX = 0;
    ShelfY = 0;
    ShelfHeight = 0;
  }
  const SDL_Rect source{ShelfX, ShelfY, width, height};
  if (SDL_UpdateTexture(Pages.back(), &source, bitmap->pixels, bitmap->pitch) != 0) return false;
  place.page = Pages.back();
  place.source = source;
  // Advanced only after a successful upload, so a failed one leaves its space free.
  ShelfX += width + AtlasGap;
  ShelfHeight = std::max(ShelfHeight, height);
  return true;
}

// Every GlyphPlace filled earlier then holds a dangling page.
void CGlyphAtlas::Clear() {
  for (SDL_Texture* page : Pages) SDL_DestroyTexture(page);
  Pages.clear();
  ShelfX = 0;
  ShelfY = 0;
  ShelfHeight = 0;
}
