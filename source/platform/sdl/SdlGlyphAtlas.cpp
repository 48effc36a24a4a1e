#include "SdlGlyphAtlas.h"

#include <algorithm>

namespace {

// A page holds some 40 16-pixel glyphs, about what the game shows in one
// colour; a further page is started only when one is full.
constexpr int AtlasWidth = 128;
constexpr int AtlasHeight = 64;
constexpr int AtlasGap = 1;

}  // namespace

bool CGlyphAtlas::Add(SDL_Renderer* renderer, const SDL_Surface* bitmap, GlyphPlace& place) {
  const int width = bitmap->w;
  const int height = bitmap->h;
  if (width <= 0 || height <= 0 || width > AtlasWidth || height > AtlasHeight) return false;
  if (ShelfX + width > AtlasWidth) {
    ShelfX = 0;
    ShelfY += ShelfHeight + AtlasGap;
    ShelfHeight = 0;
  }
  if (Pages.empty() || ShelfY + height > AtlasHeight) {
    SDL_Texture* page = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STATIC, AtlasWidth, AtlasHeight);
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
  ShelfX += width + AtlasGap;
  ShelfHeight = std::max(ShelfHeight, height);
  return true;
}

void CGlyphAtlas::Clear() {
  for (SDL_Texture* page : Pages) SDL_DestroyTexture(page);
  Pages.clear();
  ShelfX = 0;
  ShelfY = 0;
  ShelfHeight = 0;
}
