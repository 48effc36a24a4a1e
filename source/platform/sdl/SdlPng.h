// PNG files through libpng's simplified API, which is all the game needs:
// pictures read straight into the back buffer's pixel layout, and screenshots
// written. (SDL_image would bring a dozen image libraries along for this.)
#pragma once

#include <SDL.h>

#include <string>

// A PNG file as a surface of SDL_PIXELFORMAT_ARGB8888, or null with the reason
// in `error`.
SDL_Surface* ReadPng(const char* path, std::string& error);

// Writes a surface of SDL_PIXELFORMAT_RGB24 as a PNG file; false with the
// reason in `error`.
bool WritePng(const char* path, const SDL_Surface* picture, std::string& error);
