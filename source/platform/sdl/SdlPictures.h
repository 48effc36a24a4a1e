// The game's pictures: textures made from decoded files, whole or cut into
// cells, and drawn into the back buffer.
#pragma once

#include <SDL.h>

#include <vector>

#include "SdlPictureDecoder.h"
#include "SdlShared.h"

class CSdlPictures {
 public:
  explicit CSdlPictures(const SSdlShared& shared) : Shared(shared) {}
  CSdlPictures(const CSdlPictures&) = delete;
  CSdlPictures& operator=(const CSdlPictures&) = delete;
  ~CSdlPictures() = default;

  // Decoding starts at once, before the game asks for the first picture.
  void StartDecoding();
  void StopDecoding() { Decoder.Stop(); }
  // SDL_image, once the window is there; it ends with SDL itself.
  static void Open();
  void Close();

  int LoadImageFile(const char* path);
  int LoadImageDivided(const char* path, int cells, int across, int down, int width, int height,
                       int* handles);
  void DrawImage(int x, int y, int image);

 private:
  struct Picture {
    SDL_Texture* texture;
    SDL_Rect source;
  };

  SDL_Texture* LoadTexture(const char* path);

  const SSdlShared& Shared;
  CPictureDecoder Decoder;
  std::vector<SDL_Texture*> Textures;
  std::vector<Picture> Pictures;
};
