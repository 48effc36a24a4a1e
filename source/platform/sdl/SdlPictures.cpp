#include "SdlPictures.h"

#include <SDL_image.h>

#include <cstddef>
#include <cstdio>

namespace {

constexpr const char* ImageDirectory = "data/image";

// Whether every pixel of a decoded picture (ARGB8888) is fully opaque.
bool Opaque(const SDL_Surface* surface) {
  for (int y = 0; y < surface->h; y++) {
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                        static_cast<std::ptrdiff_t>(y) * surface->pitch);
    for (int x = 0; x < surface->w; x++) {
      if ((row[x] >> 24) != 0xff) return false;
    }
  }
  return true;
}

}  // namespace

void CSdlPictures::StartDecoding() { Decoder.Start(ImageDirectory); }

void CSdlPictures::Open() { IMG_Init(IMG_INIT_PNG); }

void CSdlPictures::Close() {
  for (SDL_Texture* texture : Textures) SDL_DestroyTexture(texture);
  Textures.clear();
  Pictures.clear();
}

SDL_Texture* CSdlPictures::LoadTexture(const char* path) {
  if (Shared.Renderer == nullptr) return nullptr;
  SDL_Surface* surface = nullptr;
  if (!Decoder.Take(NormalisedPath(path), surface)) surface = DecodePicture(path);
  if (surface == nullptr) return nullptr;
  // A picture with no see-through pixel looks the same copied as blended, and
  // the software renderer copies it row by row instead of blending each pixel:
  // blended, a layer the size of the field costs a third of a millisecond a
  // frame, whatever it shows.
  const SDL_BlendMode blend = Opaque(surface) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(Shared.Renderer, surface);
  SDL_FreeSurface(surface);
  if (texture == nullptr) {
    std::fprintf(stderr, "image: cannot use %s (%s)\n", path, SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, blend);
  Textures.push_back(texture);
  return texture;
}

int CSdlPictures::LoadImageFile(const char* path) {
  SDL_Texture* texture = LoadTexture(path);
  if (texture == nullptr) return -1;
  SDL_Rect whole{0, 0, 0, 0};
  SDL_QueryTexture(texture, nullptr, nullptr, &whole.w, &whole.h);
  Pictures.push_back(Picture{texture, whole});
  return static_cast<int>(Pictures.size()) - 1;
}

int CSdlPictures::LoadImageDivided(const char* path, int cells, int across, int down, int width,
                                   int height, int* handles) {
  const auto fail = [&] {
    for (int i = 0; i < cells; i++) handles[i] = -1;
    return -1;
  };
  if (cells <= 0 || across <= 0 || down <= 0 || width <= 0 || height <= 0 ||
      cells > across * down) {
    return fail();
  }
  SDL_Texture* texture = LoadTexture(path);
  if (texture == nullptr) return fail();
  int textureWidth = 0;
  int textureHeight = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &textureWidth, &textureHeight);
  if (textureWidth < across * width || textureHeight < down * height) {
    std::fprintf(stderr, "image: %s is %dx%d, too small for %dx%d cells of %dx%d\n", path,
                 textureWidth, textureHeight, across, down, width, height);
    return fail();
  }
  for (int i = 0; i < cells; i++) {
    const SDL_Rect cell{(i % across) * width, (i / across) * height, width, height};
    Pictures.push_back(Picture{texture, cell});
    handles[i] = static_cast<int>(Pictures.size()) - 1;
  }
  return 0;
}

void CSdlPictures::DrawImage(int x, int y, int image) {
  if (image < 0 || image >= static_cast<int>(Pictures.size())) return;
  const Picture& picture = Pictures[image];
  const SDL_Rect target{x, y, picture.source.w, picture.source.h};
  SDL_RenderCopy(Shared.Renderer, picture.texture, &picture.source, &target);
}
