/*
 * Keeps two tables: Files, one entry per loaded file with its texture, and Pictures, which maps
 * the handle given to the game to a file and a cell in it. Loading only records the file and
 * queues it with the decoder. The texture is made later by Make, reached from the first draw, from
 * MakeDecoded or from MakeAll. Renderer calls stay on the caller's thread; the worker produces
 * surfaces only.
 */
#include "SdlPictures.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

void CSdlPictures::Close() {
  // The decoder is emptied along with Files, so that the numbering of both starts again from 0
  // together.
  Decoder.Stop();
  for (File& file : Files) {
    if (file.texture != nullptr) SDL_DestroyTexture(file.texture);
  }
  Files.clear();
  Pictures.clear();
}

int CSdlPictures::AddFile(const char* path, const SCellGrid& grid) {
  // A missing file fails at once; a damaged one is reported when it is decoded.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    std::fprintf(stderr, "image: cannot load %s (no such file)\n", path);
    return -1;
  }
  const std::string normalised = NormalisedPath(path);
  Files.push_back(File{normalised, grid, false, nullptr, {}, {}});
  // The decoder's job number is not kept: it equals the index in Files, because this is the only
  // place that adds to either.
  Decoder.Add(normalised, grid);
  return static_cast<int>(Files.size()) - 1;
}

int CSdlPictures::LoadImageFile(const char* path) {
  const int file = AddFile(path, SCellGrid{});
  if (file < 0) return -1;
  Pictures.push_back(Picture{file, 0});
  return static_cast<int>(Pictures.size()) - 1;
}

int CSdlPictures::LoadImageDivided(const char* path, int cells, int across, int down, int width,
                                   int height, int* handles) {
  // Every handle is set to -1 on failure, which DrawImage ignores, so the caller need not check
  // each one.
  const auto fail = [&] {
    for (int i = 0; i < cells; i++) handles[i] = -1;
    return -1;
  };
  // The last row may be partly used: 7 cells in a grid of 4 by 2 pass, 9 do not.
  if (cells <= 0 || across <= 0 || down <= 0 || width <= 0 || height <= 0 ||
      cells > across * down) {
    return fail();
  }
  const int file = AddFile(path, SCellGrid{cells, across, down, width, height});
  if (file < 0) return fail();
  for (int i = 0; i < cells; i++) {
    Pictures.push_back(Picture{file, i});
    handles[i] = static_cast<int>(Pictures.size()) - 1;
  }
  return 0;
}

void CSdlPictures::Make(int index, SDecodedPicture decoded) {
  File& file = Files[static_cast<std::size_t>(index)];
  // Make owns the surface it is given and frees it on every path, here for a file that already has
  // its result.
  if (file.made) {
    SDL_FreeSurface(decoded.surface);
    return;
  }
  // Set before anything can fail, so that a bad file is tried and reported once and not again at
  // every draw.
  file.made = true;
  if (decoded.surface == nullptr || Shared.Renderer == nullptr) {
    SDL_FreeSurface(decoded.surface);
    return;
  }
  // A picture without a see-through pixel (the panel, the ending) is copied
  // rather than blended: the same pixels at a fraction of the work. Where the
  // CPU draws into XRGB, it is kept as XRGB too (its alpha bytes are all 255
  // and unused), so that the copy is a plain one of each row.
  SDL_Surface* source = decoded.surface;
  if (decoded.opaque && Shared.DrawFormat == SDL_PIXELFORMAT_RGB888) {
    // This surface borrows the decoded pixels, so decoded.surface has to stay alive until the
    // texture is made.
    source = SDL_CreateRGBSurfaceWithFormatFrom(decoded.surface->pixels, decoded.surface->w,
                                                decoded.surface->h, 32, decoded.surface->pitch,
                                                SDL_PIXELFORMAT_RGB888);
  }
  file.texture =
      source != nullptr ? SDL_CreateTextureFromSurface(Shared.Renderer, source) : nullptr;
  if (source != decoded.surface) SDL_FreeSurface(source);
  SDL_FreeSurface(decoded.surface);
  if (file.texture == nullptr) {
    std::fprintf(stderr, "image: cannot use %s (%s)\n", file.path.c_str(), SDL_GetError());
    return;
  }
  SDL_SetTextureBlendMode(file.texture, decoded.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  file.cells = std::move(decoded.cells);
  file.pieces = std::move(decoded.pieces);
}

void CSdlPictures::MakeNow(int index) {
  SDecodedPicture decoded;
  // False means the worker never reached the file and will now skip it, so it is decoded here
  // while the caller waits.
  if (!Decoder.Take(index, decoded)) {
    const File& file = Files[static_cast<std::size_t>(index)];
    decoded = DecodePicture(file.path, file.grid);
  }
  Make(index, std::move(decoded));
}

void CSdlPictures::MakeDecoded() {
  int index = 0;
  SDecodedPicture decoded;
  while (Decoder.TakeFinished(index, decoded)) Make(index, std::move(decoded));
}

void CSdlPictures::MakeAll() {
  for (std::size_t i = 0; i < Files.size(); i++) {
    if (!Files[i].made) MakeNow(static_cast<int>(i));
  }
}

void CSdlPictures::DrawImage(int x, int y, int image) {
  if (image < 0 || image >= static_cast<int>(Pictures.size())) return;
  const Picture& picture = Pictures[static_cast<std::size_t>(image)];
  File& file = Files[static_cast<std::size_t>(picture.file)];
  if (!file.made) MakeNow(picture.file);
  // A file that failed has no texture and no cells; its pictures draw nothing.
  if (file.texture == nullptr || picture.cell >= static_cast<int>(file.cells.size())) return;
  const SCell& cell = file.cells[static_cast<std::size_t>(picture.cell)];
  for (int i = cell.first; i < cell.first + cell.count; i++) {
    const SPiece& piece = file.pieces[static_cast<std::size_t>(i)];
    // Offsets restore what trimming removed: a piece starting 12 right and 5 down in its cell,
    // drawn at (100, 50), lands at (112, 55).
    const SDL_Rect target{x + piece.offsetX, y + piece.offsetY, piece.source.w, piece.source.h};
    SDL_RenderCopy(Shared.Renderer, file.texture, &piece.source, &target);
  }
}
