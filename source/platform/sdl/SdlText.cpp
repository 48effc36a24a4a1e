#include "SdlText.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* FontPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr const char* FontPackage = "fonts-ipafont-gothic";

// Text is drawn over bullets, sparks and stars: a dark pixel all round keeps
// it readable on any of them. The panel's black text on its light cards
// needs none: only a text with a bright channel (red, green, white) gets one.
constexpr std::uint32_t OutlinedChannel = 128;  // of 255
constexpr Uint8 OutlineRed = 8;                 // the art's dark rim colour (style.OUTLINE)
constexpr Uint8 OutlineGreen = 10;
constexpr Uint8 OutlineBlue = 26;

bool Outlined(std::uint32_t colour) {
  return std::max({(colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff}) >= OutlinedChannel;
}

// The glyph's coverage grown by `grow` pixels in every direction, in the
// outline's colour; null if it cannot be made.
SDL_Surface* OutlineOf(const SDL_Surface* glyph, int grow) {
  SDL_Surface* outline = SDL_CreateRGBSurfaceWithFormat(0, glyph->w + 2 * grow, glyph->h + 2 * grow,
                                                        32, SDL_PIXELFORMAT_ARGB8888);
  if (outline == nullptr) return nullptr;
  const auto alphaAt = [&](int x, int y) -> Uint32 {
    if (x < 0 || y < 0 || x >= glyph->w || y >= glyph->h) return 0;
    const auto* row =
        static_cast<const Uint8*>(glyph->pixels) + static_cast<std::ptrdiff_t>(y) * glyph->pitch;
    return reinterpret_cast<const Uint32*>(row)[x] >> 24;
  };
  const Uint32 dark = (Uint32{OutlineRed} << 16) | (Uint32{OutlineGreen} << 8) | OutlineBlue;
  for (int y = 0; y < outline->h; y++) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(outline->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * outline->pitch);
    for (int x = 0; x < outline->w; x++) {
      Uint32 alpha = 0;
      for (int dy = -grow; dy <= grow; dy++) {
        for (int dx = -grow; dx <= grow; dx++) {
          alpha = std::max(alpha, alphaAt(x - grow + dx, y - grow + dy));
        }
      }
      row[x] = (alpha << 24) | dark;
    }
  }
  return outline;
}

// Reads one code point and moves past it; a malformed byte reads as U+FFFD.
char32_t NextCodePoint(const unsigned char*& text) {
  const unsigned char lead = *text++;
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t code = 0;
  if ((lead & 0xe0) == 0xc0) {
    extra = 1;
    code = lead & 0x1f;
  } else if ((lead & 0xf0) == 0xe0) {
    extra = 2;
    code = lead & 0x0f;
  } else if ((lead & 0xf8) == 0xf0) {
    extra = 3;
    code = lead & 0x07;
  } else {
    return 0xfffd;
  }
  for (int i = 0; i < extra; i++) {
    if ((*text & 0xc0) != 0x80) return 0xfffd;
    code = (code << 6) | (*text++ & 0x3f);
  }
  return code;
}

}  // namespace

void CSdlText::Open() {
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "text: SDL_ttf failed (%s); running without text\n", TTF_GetError());
    return;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(FontPath, error)) {
    std::fprintf(stderr, "text: font %s is missing (Debian package %s); running without text\n",
                 FontPath, FontPackage);
    return;
  }
  Font = TTF_OpenFont(FontPath, Pixels);
  if (Font == nullptr) {
    std::fprintf(stderr, "text: cannot open font %s (%s); running without text\n", FontPath,
                 TTF_GetError());
    return;
  }
  LineSkip = TTF_FontLineSkip(Font);
  // Scores change every frame: reserving keeps the first sight of a new glyph
  // from rehashing while the game runs.
  OtherGlyphs.reserve(512);
  Kerning.reserve(1024);
}

void CSdlText::Close() {
  for (CGlyphAtlas& atlas : Atlases) atlas.Clear();
  OtherGlyphs.clear();
  Kerning.clear();
  AsciiGlyphs = {};
  ColourCount = 0;
  if (Font != nullptr) TTF_CloseFont(Font);
  Font = nullptr;
  if (TTF_WasInit() != 0) TTF_Quit();
}

int CSdlText::SlotOf(std::uint32_t colour) {
  colour &= 0xffffff;
  for (int slot = 0; slot < ColourCount; slot++) {
    if (Colours[static_cast<std::size_t>(slot)] == colour) return slot;
  }
  if (ColourCount == ColourSlots) return TintedSlot;
  Colours[static_cast<std::size_t>(ColourCount)] = colour;
  return ColourCount++;
}

const CSdlText::Glyph& CSdlText::GlyphOf(char32_t code, int slot) {
  Glyph& glyph = code < AsciiGlyphs.size() ? AsciiGlyphs[code] : OtherGlyphs[code];
  if (!glyph.places[static_cast<std::size_t>(slot)].cached) Rasterise(code, slot, glyph);
  return glyph;
}

void CSdlText::Rasterise(char32_t code, int slot, Glyph& glyph) {
  GlyphPlace& place = glyph.places[static_cast<std::size_t>(slot)];
  place.cached = true;
  if (!glyph.measured) {
    glyph.measured = true;
    int minX = 0;
    int maxX = 0;
    int minY = 0;
    int maxY = 0;
    int advance = 0;
    if (TTF_GlyphMetrics32(Font, code, &minX, &maxX, &minY, &maxY, &advance) != 0) return;
    glyph.advance = advance;
    glyph.offsetX = std::min(minX, 0);
  }
  const std::uint32_t colour =
      slot < ColourSlots ? Colours[static_cast<std::size_t>(slot)] : 0xffffff;
  const SDL_Color ink{static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                      static_cast<Uint8>(colour), 255};
  SDL_Surface* rendered = TTF_RenderGlyph32_Blended(Font, code, ink);
  if (rendered == nullptr) return;
  SDL_Surface* bitmap = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(rendered);
  if (bitmap != nullptr && slot == OutlineSlot) {
    SDL_Surface* outline = OutlineOf(bitmap, OutlinePixels);
    SDL_FreeSurface(bitmap);
    bitmap = outline;
  }
  if (bitmap == nullptr) return;
  Atlases[static_cast<std::size_t>(slot)].Add(Shared.Renderer, bitmap, place);
  SDL_FreeSurface(bitmap);
}

int CSdlText::KerningOf(char32_t previous, char32_t code) {
  const std::uint64_t pair = (static_cast<std::uint64_t>(previous) << 32) | code;
  const auto known = Kerning.find(pair);
  if (known != Kerning.end()) return known->second;
  const int kerning = TTF_GetFontKerningSizeGlyphs32(Font, previous, code);
  Kerning.emplace(pair, kerning);
  return kerning;
}

void CSdlText::DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) {
  if (Font == nullptr || Shared.Renderer == nullptr || utf8Text == nullptr) return;
  // Every outline first, so that no glyph's outline darkens its neighbour.
  if (Outlined(colour)) CopyGlyphs(x, y, utf8Text, OutlineSlot, colour);
  CopyGlyphs(x, y, utf8Text, SlotOf(colour), colour);
}

void CSdlText::Measure(const char* utf8Text, int& width, int& height) {
  width = 0;
  height = 0;
  if (Font == nullptr || utf8Text == nullptr) return;
  int penX = 0;
  char32_t previous = 0;
  height = LineSkip;
  const auto* text = reinterpret_cast<const unsigned char*>(utf8Text);
  while (*text != 0) {
    const char32_t code = NextCodePoint(text);
    if (code == U'\n') {
      penX = 0;
      height += LineSkip;
      previous = 0;
      continue;
    }
    if (previous != 0) penX += KerningOf(previous, code);
    // Measured with the white glyphs, which every outlined text has anyway.
    penX += GlyphOf(code, SlotOf(0xffffff)).advance;
    width = std::max(width, penX);
    previous = code;
  }
}

void CSdlText::CopyGlyphs(int x, int y, const char* utf8Text, int slot, std::uint32_t colour) {
  // An outline is its glyph grown all round: it starts up and to the left.
  const int shift = slot == OutlineSlot ? OutlinePixels : 0;
  SDL_Texture* tinted = nullptr;
  int penX = x;
  int penY = y;
  char32_t previous = 0;
  const auto* text = reinterpret_cast<const unsigned char*>(utf8Text);
  while (*text != 0) {
    const char32_t code = NextCodePoint(text);
    if (code == U'\n') {
      penX = x;
      penY += LineSkip;
      previous = 0;
      continue;
    }
    if (previous != 0) penX += KerningOf(previous, code);
    const Glyph& glyph = GlyphOf(code, slot);
    const GlyphPlace& place = glyph.places[static_cast<std::size_t>(slot)];
    if (place.page != nullptr) {
      // The tint is recorded with each copy, so one page serves every colour
      // drawn in a frame.
      if (slot == TintedSlot && place.page != tinted) {
        SDL_SetTextureColorMod(place.page, static_cast<Uint8>(colour >> 16),
                               static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour));
        tinted = place.page;
      }
      const SDL_Rect target{penX + glyph.offsetX - shift, penY - shift, place.source.w,
                            place.source.h};
      SDL_RenderCopy(Shared.Renderer, place.page, &place.source, &target);
    }
    penX += glyph.advance;
    previous = code;
  }
}
