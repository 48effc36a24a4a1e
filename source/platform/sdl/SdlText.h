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
  // The outlines have a third, never tinted: each is its glyph grown by a
  // pixel all round, in the dark of the art's own rims.
  enum GlyphKind { PlainGlyph, TintedGlyph, OutlineGlyph, GlyphKinds };

  // A glyph rasterised once per kind (in white, or dark for the outline), as
  // it is first drawn.
  struct Glyph {
    // Where the bitmap starts relative to the pen, for glyphs reaching left of it.
    int offsetX = 0;
    int advance = 0;
    bool measured = false;
    std::array<GlyphPlace, GlyphKinds> places{};
  };

  const Glyph& GlyphOf(char32_t code, GlyphKind kind);
  void Rasterise(char32_t code, GlyphKind kind, Glyph& glyph);
  // Copies the glyphs of one text of that kind from their atlas, pen moving
  // from (x, y) as the font says; tinted glyphs take the colour.
  void CopyGlyphs(int x, int y, const char* utf8Text, GlyphKind kind, std::uint32_t colour);

  const SSdlShared& Shared;
  TTF_Font* Font = nullptr;
  int LineSkip = 0;
  std::array<Glyph, 128> AsciiGlyphs{};
  std::unordered_map<char32_t, Glyph> OtherGlyphs;
  std::array<CGlyphAtlas, GlyphKinds> Atlases;
};
