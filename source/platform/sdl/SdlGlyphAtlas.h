// Textures that hold the glyphs the text has drawn so far.
#pragma once

#include <SDL.h>

#include <vector>

// Where one rasterisation of a glyph is kept.
struct GlyphPlace {
  SDL_Texture* page = nullptr;
  SDL_Rect source{};
  bool cached = false;
};

// Pages of glyph bitmaps, filled shelf by shelf.
class CGlyphAtlas {
 public:
  CGlyphAtlas() = default;
  CGlyphAtlas(const CGlyphAtlas&) = delete;
  CGlyphAtlas& operator=(const CGlyphAtlas&) = delete;
  ~CGlyphAtlas() { Clear(); }

  // Copies the bitmap (ARGB8888) into a page; false if there's no room made.
  bool Add(SDL_Renderer* renderer, const SDL_Surface* bitmap, GlyphPlace& place);
  void Clear();

 private:
  std::vector<SDL_Texture*> Pages;
  int ShelfX = 0;
  int ShelfY = 0;
  int ShelfHeight = 0;
};
