// The game's pictures: files noted when the game loads them, decoded and made
// into textures when first needed or, once the title is shown, ahead of need
// by the decoder's worker; whole or cut into cells, and drawn into the back
// buffer.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "SdlPictureDecoder.h"
#include "SdlShared.h"

class CSdlPictures {
 public:
  explicit CSdlPictures(const SSdlShared& shared) : Shared(shared) {}
  CSdlPictures(const CSdlPictures&) = delete;
  CSdlPictures& operator=(const CSdlPictures&) = delete;
  ~CSdlPictures() = default;

  // Once the first frame is shown: every picture not drawn yet is decoded on
  // the worker, and made into a texture by MakeDecoded.
  void StartDecoding() { Decoder.Start(); }
  // Called with every pump: textures for what the worker has finished.
  void MakeDecoded();
  // Every picture made (for tools and tests that need them in place).
  void MakeAll();
  void Close();

  int LoadImageFile(const char* path);
  int LoadImageDivided(const char* path, int cells, int across, int down, int width, int height,
                       int* handles);
  void DrawImage(int x, int y, int image);

 private:
  struct File {
    std::string path;
    SCellGrid grid;
    bool made;
    SDL_Texture* texture;  // null until made, or if the file would not decode
    std::vector<SCell> cells;
    std::vector<SPiece> pieces;
  };
  struct Picture {
    int file;
    int cell;
  };

  int AddFile(const char* path, const SCellGrid& grid);
  void Make(int file, SDecodedPicture decoded);
  void MakeNow(int file);

  const SSdlShared& Shared;
  CPictureDecoder Decoder;
  std::vector<File> Files;
  std::vector<Picture> Pictures;
};
