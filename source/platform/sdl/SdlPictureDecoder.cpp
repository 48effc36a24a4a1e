#include "SdlPictureDecoder.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

SDL_Surface* DecodePicture(const char* path) {
  SDL_Surface* loaded = IMG_Load(path);
  if (loaded == nullptr) {
    std::fprintf(stderr, "image: cannot load %s (%s)\n", path, IMG_GetError());
    return nullptr;
  }
  // In the back buffer's own format a picture blends through SDL's fast path.
  // Kept as loaded, a PNG's RGBA bytes need a swizzle per pixel, and a picture
  // without alpha (the panel, the ending) goes through the software renderer's
  // run-length blitter: ten times slower, half a millisecond for the panel in
  // every frame. A colour key becomes alpha on the way.
  SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (surface == nullptr) {
    std::fprintf(stderr, "image: cannot convert %s (%s)\n", path, SDL_GetError());
  }
  return surface;
}

void CPictureDecoder::Start(const char* directory) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.is_regular_file(error)) {
      Pictures.push_back(Decoded{entry.path().lexically_normal().string(), nullptr, false, false});
    }
  }
  std::sort(Pictures.begin(), Pictures.end(),
            [](const Decoded& a, const Decoded& b) { return a.path < b.path; });
  if (!Pictures.empty()) Worker = std::thread([this] { Run(); });
}

void CPictureDecoder::Stop() {
  if (Worker.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(Lock);
      Stopping = true;
    }
    Worker.join();
  }
  for (Decoded& picture : Pictures) SDL_FreeSurface(picture.surface);
  Pictures.clear();
  Stopping = false;
}

bool CPictureDecoder::Take(const std::string& path, SDL_Surface*& surface) {
  std::unique_lock<std::mutex> lock(Lock);
  auto found = std::find_if(Pictures.begin(), Pictures.end(), [&](const Decoded& picture) {
    return picture.path == path && !picture.taken;
  });
  if (found == Pictures.end()) return false;
  Done.wait(lock, [&] { return found->done; });
  surface = found->surface;
  found->surface = nullptr;
  found->taken = true;
  return true;
}

void CPictureDecoder::Run() {
  for (std::size_t i = 0;; i++) {
    std::string path;
    {
      const std::lock_guard<std::mutex> lock(Lock);
      if (Stopping || i == Pictures.size()) break;
      path = Pictures[i].path;
    }
    SDL_Surface* surface = DecodePicture(path.c_str());
    {
      const std::lock_guard<std::mutex> lock(Lock);
      Pictures[i].surface = surface;
      Pictures[i].done = true;
    }
    Done.notify_all();
  }
  // SDL frees a thread's error message only for threads it started itself.
  SDL_TLSCleanup();
}
