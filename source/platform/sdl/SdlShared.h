// What the parts of the SDL backend share: the renderer that the window makes
// and the pictures and text draw with, and whether there is a display at all.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <string>

struct SSdlShared {
  // Made with the window; null before start-up and after the end.
  SDL_Renderer* Renderer = nullptr;
  // Set before start-up: drawn without a display, nothing heard, no pads read.
  bool Offscreen = false;
};

// Files are known by their normalised path, so that "data/./a.png" and
// "data/a.png" find the same decoded picture or opened tune.
inline std::string NormalisedPath(const char* path) {
  return std::filesystem::path(path).lexically_normal().string();
}
