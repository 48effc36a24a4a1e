/*
 * Loads a PNG or BMP as ARGB8888, finds the rectangles of each cell that show anything, and packs
 * copies of them into one surface. DecodePicture does this without shared state, so the worker and
 * the calling thread can both run it. CPictureDecoder keeps its jobs in a list guarded by Lock: a
 * job goes from Queued through Decoding and Finished to Taken, or straight from Queued to Taken
 * when the caller claims it. Changed signals both new work and finished work. A job's number is
 * its position in the list and holds until Stop clears it.
 */
#include "SdlPictureDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "SdlPng.h"

namespace {

constexpr Uint32 AlphaMask = 0xff000000;

// Where pixel (x, y) of an ARGB8888 surface starts.
std::ptrdiff_t PixelOffset(const SDL_Surface* surface, int x, int y) {
  // Both factors are widened before multiplying, and rows are stepped by pitch, which may be more
  // than width times 4.
  return static_cast<std::ptrdiff_t>(y) * surface->pitch + static_cast<std::ptrdiff_t>(x) * 4;
}
const Uint8* PixelBytes(const SDL_Surface* surface, int x, int y) {
  return static_cast<const Uint8*>(surface->pixels) + PixelOffset(surface, x, y);
}
Uint8* PixelBytes(SDL_Surface* surface, int x, int y) {
  return static_cast<Uint8*>(surface->pixels) + PixelOffset(surface, x, y);
}

Uint32 PixelAt(const SDL_Surface* surface, int x, int y) {
  // memcpy assumes no alignment, and the value comes out in native byte order, which is how SDL
  // packs ARGB8888, so AlphaMask picks the alpha on any machine.
  Uint32 pixel = 0;
  std::memcpy(&pixel, PixelBytes(surface, x, y), 4);
  return pixel;
}

// The picture as loaded, in ARGB8888: PNG through libpng, BMP through SDL.
SDL_Surface* LoadFile(const std::string& path) {
  // Zeroed so that a file too short or impossible to open fails the BM test and goes on to
  // ReadPng.
  char magic[2] = {};
  std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
  std::string error;
  SDL_Surface* surface = nullptr;
  if (magic[0] == 'B' && magic[1] == 'M') {
    if (SDL_Surface* bitmap = SDL_LoadBMP(path.c_str())) {
      // A colour key becomes alpha on the way.
      surface = SDL_ConvertSurfaceFormat(bitmap, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(bitmap);
    }
    if (surface == nullptr) error = SDL_GetError();
  } else {
    surface = ReadPng(path.c_str(), error);
  }
  if (surface == nullptr)
    std::fprintf(stderr, "image: cannot load %s (%s)\n", path.c_str(), error.c_str());
  return surface;
}

// The smallest rectangle of `area` holding every pixel that is not wholly
// transparent; empty if there is none.
SDL_Rect VisiblePart(const SDL_Surface* surface, const SDL_Rect& area) {
  // The bounds start inside out: the first visible pixel sets all four, and an area without one
  // leaves right below left, which is the test for empty.
  int left = area.x + area.w;
  int right = area.x - 1;
  int top = area.y + area.h;
  int bottom = area.y - 1;
  for (int y = area.y; y < area.y + area.h; y++) {
    for (int x = area.x; x < area.x + area.w; x++) {
      if ((PixelAt(surface, x, y) & AlphaMask) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < left) return SDL_Rect{area.x, area.y, 0, 0};
  return SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

bool Opaque(const SDL_Surface* surface) {
  for (int y = 0; y < surface->h; y++) {
    for (int x = 0; x < surface->w; x++) {
      if ((PixelAt(surface, x, y) & AlphaMask) != AlphaMask) return false;
    }
  }
  return true;
}

// A cell whose visible box is at least this big (pixels) may be cut into
// tiles; smaller ones are cheaper drawn whole than as several copies.
constexpr int SparseSmallestArea = 128 * 128;
constexpr int TilePixels = 16;  // side of the tiles a sparse cell is cut into
// Tiles are kept only when they hold at most this share of the box: fewer
// pixels blended must pay for the extra copies.
constexpr int SparseMostPercent = 40;

bool RowOfTileVisible(const SDL_Surface* surface, int left, int right, int y) {
  for (int x = left; x < right; x++) {
    if ((PixelAt(surface, x, y) & AlphaMask) != 0) return true;
  }
  return false;
}

// The rectangles of `box` to draw: runs of the tiles, a band of TilePixels
// rows at a time, that hold a visible pixel, each trimmed to its visible rows;
// or the box alone where that is not much smaller.
std::vector<SDL_Rect> PiecesOf(const SDL_Surface* surface, const SDL_Rect& box) {
  // A box of 128x127 is 16256 pixels, under the 16384 needed, and stays whole.
  if (box.w * box.h < SparseSmallestArea) return {box};
  std::vector<SDL_Rect> runs;
  int area = 0;
  for (int bandY = box.y; bandY < box.y + box.h; bandY += TilePixels) {
    const int bandBottom = std::min(bandY + TilePixels, box.y + box.h);
    SDL_Rect run{0, 0, 0, 0};
    for (int tileX = box.x; tileX < box.x + box.w; tileX += TilePixels) {
      const int tileRight = std::min(tileX + TilePixels, box.x + box.w);
      // Inside out again, with bottom exclusive: top < bottom holds only once some row of this
      // tile has shown a pixel.
      int top = bandBottom;
      int bottom = bandY;
      for (int y = bandY; y < bandBottom; y++) {
        if (!RowOfTileVisible(surface, tileX, tileRight, y)) continue;
        top = std::min(top, y);
        bottom = y + 1;
      }
      // A visible tile next to an open run widens it, and the run's rows grow to cover both. With
      // a run on rows 3 to 7 and a tile on rows 5 to 11, runBottom is 12, y stays 3 and h becomes
      // 9.
      if (top < bottom && run.w > 0) {
        const int runBottom = std::max(run.y + run.h, bottom);
        run.y = std::min(run.y, top);
        run.h = runBottom - run.y;
        run.w = tileRight - run.x;
      } else if (top < bottom) {
        run = SDL_Rect{tileX, top, tileRight - tileX, bottom - top};
      } else if (run.w > 0) {
        // An empty tile closes the run, so the gap is neither stored nor blended.
        runs.push_back(run);
        area += run.w * run.h;
        run = SDL_Rect{0, 0, 0, 0};
      }
    }
    // A run that reaches the right edge of the box has met no empty tile to close it.
    if (run.w > 0) {
      runs.push_back(run);
      area += run.w * run.h;
    }
  }
  // For a 256x256 box (65536 pixels) the runs are kept while they cover 26214 pixels or fewer;
  // above that the whole box is returned.
  if (area * 100 > box.w * box.h * SparseMostPercent) return {box};
  return runs;
}

}  // namespace

SDecodedPicture DecodePicture(const std::string& path, const SCellGrid& grid) {
  SDecodedPicture decoded;
  SDL_Surface* loaded = LoadFile(path);
  if (loaded == nullptr) return decoded;
  const int cellWidth = grid.width > 0 ? grid.width : loaded->w;
  const int cellHeight = grid.height > 0 ? grid.height : loaded->h;
  // Past this test every cell of the grid lies inside the file, which the pixel loops rely on,
  // since they check no bounds.
  if (loaded->w < grid.across * cellWidth || loaded->h < grid.down * cellHeight) {
    std::fprintf(stderr, "image: %s is %dx%d, too small for %dx%d cells of %dx%d\n", path.c_str(),
                 loaded->w, loaded->h, grid.across, grid.down, cellWidth, cellHeight);
    SDL_FreeSurface(loaded);
    return decoded;
  }
  decoded.opaque = Opaque(loaded);
  // Each cell's pieces, placed on shelves as wide as the file.
  std::vector<SDL_Rect> visible;
  int shelfX = 0;
  int shelfY = 0;
  int shelfHeight = 0;
  // At least 1, like the packed height, so that a wholly transparent file still gets a surface; a
  // null one means failure.
  int packedWidth = 1;
  for (int i = 0; i < grid.cells; i++) {
    const SDL_Rect cell{(i % grid.across) * cellWidth, (i / grid.across) * cellHeight, cellWidth,
                        cellHeight};
    const SDL_Rect box = decoded.opaque ? cell : VisiblePart(loaded, cell);
    std::vector<SDL_Rect> pieces;
    if (box.w > 0) pieces = decoded.opaque ? std::vector<SDL_Rect>{box} : PiecesOf(loaded, box);
    // Recorded before the pieces are appended, so `first` is the index the cell's first piece is
    // about to get.
    decoded.cells.push_back(
        SCell{static_cast<int>(decoded.pieces.size()), static_cast<int>(pieces.size())});
    for (const SDL_Rect& part : pieces) {
      // A piece that does not fit starts a new shelf below the tallest piece of this one. In a
      // file 100 wide, a 60x20 piece lands at (0, 0) and a 50x30 one after it at (0, 20). No piece
      // is wider than the file, so each fits on a fresh shelf.
      if (shelfX + part.w > loaded->w) {
        shelfX = 0;
        shelfY += shelfHeight;
        shelfHeight = 0;
      }
      visible.push_back(part);
      decoded.pieces.push_back(
          SPiece{SDL_Rect{shelfX, shelfY, part.w, part.h}, part.x - cell.x, part.y - cell.y});
      shelfX += part.w;
      shelfHeight = std::max(shelfHeight, part.h);
      packedWidth = std::max(packedWidth, shelfX);
    }
  }
  const int packedHeight = std::max(1, shelfY + shelfHeight);
  // One piece covering the whole file would be copied unchanged, so the loaded surface itself is
  // handed over and must not be freed here.
  if (visible.size() == 1 && visible[0].w == loaded->w && visible[0].h == loaded->h) {
    decoded.surface = loaded;
    return decoded;
  }
  decoded.surface =
      SDL_CreateRGBSurfaceWithFormat(0, packedWidth, packedHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  if (decoded.surface == nullptr) {
    std::fprintf(stderr, "image: cannot keep %s (%s)\n", path.c_str(), SDL_GetError());
    // Without a surface the rectangles would point at nothing; the caller sees a failed picture
    // with no cells.
    decoded.cells.clear();
    decoded.pieces.clear();
  } else {
    for (std::size_t i = 0; i < visible.size(); i++) {
      const SDL_Rect& from = visible[i];
      const SDL_Rect& to = decoded.pieces[i].source;
      // Copied row by row because the two surfaces have different pitches; visible[i] and
      // pieces[i] describe the same piece, having been appended together.
      for (int row = 0; row < from.h; row++) {
        std::memcpy(PixelBytes(decoded.surface, to.x, to.y + row),
                    PixelBytes(loaded, from.x, from.y + row), static_cast<std::size_t>(from.w) * 4);
      }
    }
  }
  SDL_FreeSurface(loaded);
  return decoded;
}

int CPictureDecoder::Add(const std::string& path, const SCellGrid& grid) {
  const std::lock_guard<std::mutex> lock(Lock);
  // Jobs are only appended until Stop, so the number returned stays valid; the notification wakes
  // a worker sleeping on an empty queue.
  Jobs.push_back(Job{path, grid, State::Queued, {}});
  Changed.notify_all();
  return static_cast<int>(Jobs.size()) - 1;
}

void CPictureDecoder::Start() {
  if (Worker.joinable()) return;
  Stopping = false;
  Worker = std::thread([this] { Run(); });
}

void CPictureDecoder::Stop() {
  if (Worker.joinable()) {
    {
      // Set under the lock, so the worker cannot check Stopping, miss the change and then sleep
      // through the notification. A decode under way is finished before the join returns.
      const std::lock_guard<std::mutex> lock(Lock);
      Stopping = true;
    }
    Changed.notify_all();
    Worker.join();
  }
  // Only after the join, when no worker can still store a picture. Taken jobs hold a null surface,
  // which SDL_FreeSurface ignores.
  for (Job& job : Jobs) SDL_FreeSurface(job.picture.surface);
  Jobs.clear();
  Stopping = false;
}

bool CPictureDecoder::Take(int index, SDecodedPicture& picture) {
  std::unique_lock<std::mutex> lock(Lock);
  Job& job = Jobs[static_cast<std::size_t>(index)];
  // Marking a queued job Taken makes the worker pass over it. Asking again for a taken one also
  // returns false, so the caller decodes the file anew.
  if (job.state == State::Queued || job.state == State::Taken) {
    job.state = State::Taken;
    return false;
  }
  Changed.wait(lock, [&] { return job.state == State::Finished; });
  picture = std::move(job.picture);
  // Moving a raw pointer leaves it in place; without this reset Stop would free a surface that now
  // belongs to the caller.
  job.picture = SDecodedPicture{};
  job.state = State::Taken;
  return true;
}

bool CPictureDecoder::TakeFinished(int& index, SDecodedPicture& picture) {
  const std::lock_guard<std::mutex> lock(Lock);
  for (std::size_t i = 0; i < Jobs.size(); i++) {
    if (Jobs[i].state != State::Finished) continue;
    index = static_cast<int>(i);
    picture = std::move(Jobs[i].picture);
    Jobs[i].picture = SDecodedPicture{};
    Jobs[i].state = State::Taken;
    return true;
  }
  return false;
}

void CPictureDecoder::WaitUntilDone() {
  std::unique_lock<std::mutex> lock(Lock);
  // With no worker running, nobody would empty the queue, so this returns at once instead of
  // waiting forever.
  Changed.wait(lock, [&] {
    return !Worker.joinable() || std::none_of(Jobs.begin(), Jobs.end(), [](const Job& job) {
      return job.state == State::Queued || job.state == State::Decoding;
    });
  });
}

void CPictureDecoder::Run() {
  std::unique_lock<std::mutex> lock(Lock);
  while (!Stopping) {
    const auto next = std::find_if(Jobs.begin(), Jobs.end(),
                                   [](const Job& job) { return job.state == State::Queued; });
    if (next == Jobs.end()) {
      Changed.wait(lock);
      continue;
    }
    const std::size_t index = static_cast<std::size_t>(next - Jobs.begin());
    Jobs[index].state = State::Decoding;
    // Copied, and the job found again by index, because an Add while the lock is released may
    // reallocate Jobs.
    const std::string path = Jobs[index].path;
    const SCellGrid grid = Jobs[index].grid;
    lock.unlock();
    SDecodedPicture picture = DecodePicture(path, grid);
    lock.lock();
    Jobs[index].picture = std::move(picture);
    // A file that failed to decode is Finished too, with a null surface, so that whoever waits in
    // Take is released.
    Jobs[index].state = State::Finished;
    Changed.notify_all();
  }
  lock.unlock();
  // SDL frees a thread's error message only for threads it started itself.
  SDL_TLSCleanup();
}
