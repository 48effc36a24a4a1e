// The game's text: SDL_ttf glyphs rasterised once into atlases and copied
// from there, in white or tinted.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cstdint>
#include <unordered_map>

#include "SdlGlyphAtlas.h"
#include "SdlShared.h"

class CSdlText {
 public:
  explicit CSdlText(const SSdlShared& shared) : Shared(shared) {}
  CSdlText(const CSdlText&) = delete;
  CSdlText& operator=(const CSdlText&) = delete;
  ~CSdlText() = default;

  // Opens the font; without it (with a message) the game runs without text.
  void Open();
  void Close();

  void DrawText(int x, int y, std::uint32_t colour, const char* utf8Text);

 private:
  // White text is copied from one atlas as it is, coloured text from another
  // that is always tinted. Sharing one atlas would switch its tint on and off,
  // and SDL's software renderer re-plans (and allocates) every time it does.
  enum GlyphKind { PlainGlyph, TintedGlyph, GlyphKinds };

  // A glyph rasterised once in white per kind, as it is first drawn.
  struct Glyph {
    // Where the bitmap starts relative to the pen, for glyphs reaching left of it.
    int offsetX = 0;
    int advance = 0;
    bool measured = false;
    std::array<GlyphPlace, GlyphKinds> places{};
  };

  const Glyph& GlyphOf(char32_t code, GlyphKind kind);
  void Rasterise(char32_t code, GlyphKind kind, Glyph& glyph);

  const SSdlShared& Shared;
  TTF_Font* Font = nullptr;
  int LineSkip = 0;
  std::array<Glyph, 128> AsciiGlyphs{};
  std::unordered_map<char32_t, Glyph> OtherGlyphs;
  std::array<CGlyphAtlas, GlyphKinds> Atlases;
};
