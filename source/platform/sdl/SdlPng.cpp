#include "SdlPng.h"

#include <png.h>

namespace {

// ARGB8888 as bytes in memory: B, G, R, A on a little-endian machine.
constexpr png_uint_32 Argb8888Layout =
    SDL_BYTEORDER == SDL_LIL_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
// Far beyond any picture of a 640x480 game: a damaged header claiming more is
// refused before anything is allocated for it.
constexpr png_uint_32 LargestSide = 8192;

}  // namespace

SDL_Surface* ReadPng(const char* path, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path) == 0) {
    error = image.message;
    return nullptr;
  }
  if (image.width > LargestSide || image.height > LargestSide) {
    error = "too large for a picture of this game";
    png_image_free(&image);
    return nullptr;
  }
  image.format = Argb8888Layout;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(image.width),
                                     static_cast<int>(image.height), 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) {
    error = SDL_GetError();
    png_image_free(&image);
    return nullptr;
  }
  if (png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr) == 0) {
    error = image.message;
    png_image_free(&image);
    SDL_FreeSurface(surface);
    return nullptr;
  }
  return surface;
}

bool WritePng(const char* path, const SDL_Surface* picture, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture->w);
  image.height = static_cast<png_uint_32>(picture->h);
  image.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, path, 0, picture->pixels, picture->pitch, nullptr) == 0) {
    error = image.message;
    return false;
  }
  return true;
}
