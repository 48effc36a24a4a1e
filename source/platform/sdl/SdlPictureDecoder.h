// The pictures of data/image, decoded on a worker thread.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A picture file in the back buffer's format, or null (with a message).
SDL_Surface* DecodePicture(const char* path);

// Decodes every picture of data/image on a worker thread from the moment the
// platform is made: PNG decoding is a third of the start-up's work, and this
// way it runs on the second core while SDL connects to the display and opens
// audio and the font. Pictures come out in the back buffer's format, where
// they blend through SDL's fast path.
class CPictureDecoder {
 public:
  CPictureDecoder() = default;
  CPictureDecoder(const CPictureDecoder&) = delete;
  CPictureDecoder& operator=(const CPictureDecoder&) = delete;
  ~CPictureDecoder() { Stop(); }

  void Start(const char* directory);
  void Stop();

  // Whether the worker has that file; if so, `surface` is its decoded picture
  // (null when it would not decode), waited for if need be, and the caller
  // owns it. Each file is handed over once: a second load decodes again.
  bool Take(const std::string& path, SDL_Surface*& surface);

 private:
  struct Decoded {
    std::string path;
    SDL_Surface* surface;
    bool done;
    bool taken;
  };

  void Run();

  std::mutex Lock;
  std::condition_variable Done;
  std::vector<Decoded> Pictures;
  bool Stopping = false;
  std::thread Worker;
};
