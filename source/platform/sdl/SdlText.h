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
  // The game's type, 16 pixels high with a one-pixel outline.
  static constexpr int BodyPixels = 16;
  static constexpr int BodyOutlinePixels = 1;

  explicit CSdlText(const SSdlShared& shared, int pixels = BodyPixels,
                    int outlinePixels = BodyOutlinePixels)
      : Shared(shared), Pixels(pixels), OutlinePixels(outlinePixels) {}
  CSdlText(const CSdlText&) = delete;
  CSdlText& operator=(const CSdlText&) = delete;
  ~CSdlText() = default;

  // Opens the font; without it (with a message) the game runs without text.
  void Open();
  void Close();

  void DrawText(int x, int y, std::uint32_t colour, const char* utf8Text);
  // How far the text would reach from its pen, in pixels (every line's width
  // the widest's); 0 by 0 without a font.
  void Measure(const char* utf8Text, int& width, int& height);

 private:
  // The first colours drawn each get glyphs rasterised in that colour, copied
  // through SDL's fast blend: tinting a copy is done pixel by pixel in SDL's
  // slow generic code, a tenth of the frame's drawing for the panel and the
  // frame rate. Any further colour is tinted from white glyphs kept on pages
  // of their own: sharing a page between tinted and untinted copies would
  // switch its tint on and off, and the software renderer re-plans (and
  // allocates) every time it does. The outlines have pages of their own too,
  // never tinted: each is its glyph grown by a pixel all round, in the dark of
  // the art's own rims.
  static constexpr int ColourSlots = 6;
  static constexpr int TintedSlot = ColourSlots;
  static constexpr int OutlineSlot = ColourSlots + 1;
  static constexpr int Slots = ColourSlots + 2;

  // A glyph rasterised once per slot, as it is first drawn in it.
  struct Glyph {
    // Where the bitmap starts relative to the pen, for glyphs reaching left of it.
    int offsetX = 0;
    int advance = 0;
    bool measured = false;
    std::array<GlyphPlace, Slots> places{};
  };

  int SlotOf(std::uint32_t colour);
  const Glyph& GlyphOf(char32_t code, int slot);
  int KerningOf(char32_t previous, char32_t code);
  void Rasterise(char32_t code, int slot, Glyph& glyph);
  // Copies the glyphs of one text in that slot from its pages, pen moving
  // from (x, y) as the font says; tinted glyphs take the colour.
  void CopyGlyphs(int x, int y, const char* utf8Text, int slot, std::uint32_t colour);

  const SSdlShared& Shared;
  const int Pixels;
  const int OutlinePixels;
  TTF_Font* Font = nullptr;
  int LineSkip = 0;
  std::array<Glyph, 128> AsciiGlyphs{};
  std::unordered_map<char32_t, Glyph> OtherGlyphs;
  // SDL_ttf looks a pair up through a glyph cache of 256 slots, which the
  // panel's kanji and the digits keep evicting from each other: each miss
  // loads and hints a glyph from the font file again, every frame.
  std::unordered_map<std::uint64_t, int> Kerning;
  std::array<std::uint32_t, ColourSlots> Colours{};
  int ColourCount = 0;
  std::array<CGlyphAtlas, Slots> Atlases;
};
