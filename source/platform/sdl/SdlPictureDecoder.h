// The pictures of the game, decoded off the frame loop's thread once the
// title is shown, and each cell trimmed to its visible pixels.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How a file is cut into cells: `cells` cells of width x height, `across` to a
// row. A whole picture is one cell the size of the file (width and height 0).
struct SCellGrid {
  int cells = 1;
  int across = 1;
  int down = 1;
  int width = 0;
  int height = 0;
};

// A rectangle of a cell's visible pixels as it is drawn: where it lies in the
// decoded surface, and how far from the cell's corner it starts.
struct SPiece {
  SDL_Rect source{0, 0, 0, 0};
  int offsetX = 0;
  int offsetY = 0;
};

// One cell: its pieces, `count` of them from `first`. Most cells are one
// piece, their visible pixels' bounding box; a sparse one (a layer of stars)
// is the runs of small tiles that hold anything, so that neither memory nor
// the blending walks over its transparent rest. A wholly transparent cell has
// none.
struct SCell {
  int first = 0;
  int count = 0;
};

// A decoded file: its cells' pieces packed into one surface of the back
// buffer's own kind (SDL_PIXELFORMAT_ARGB8888), where they blend through SDL's
// fast path. The surface is null for a file that would not decode (reported).
// An opaque picture is drawn without blending.
struct SDecodedPicture {
  SDL_Surface* surface = nullptr;
  std::vector<SCell> cells;
  std::vector<SPiece> pieces;
  bool opaque = false;
};

SDecodedPicture DecodePicture(const std::string& path, const SCellGrid& grid);

// Decodes the files it is given on a worker thread, in the order given, once
// started; the frame loop takes each as it is finished, or claims one the
// worker has not reached and decodes it itself.
class CPictureDecoder {
 public:
  CPictureDecoder() = default;
  CPictureDecoder(const CPictureDecoder&) = delete;
  CPictureDecoder& operator=(const CPictureDecoder&) = delete;
  ~CPictureDecoder() { Stop(); }

  // Queues a file and returns its number.
  int Add(const std::string& path, const SCellGrid& grid);
  // Starts the worker on everything queued and not yet claimed.
  void Start();
  // Stops the worker and frees whatever was decoded and not taken.
  void Stop();

  // File `index` decoded, waited for if the worker is on it; false if the
  // worker has not reached it, which it then skips: the caller decodes it.
  bool Take(int index, SDecodedPicture& picture);
  // One file the worker has finished and nobody has taken, with its number;
  // false if there is none.
  bool TakeFinished(int& index, SDecodedPicture& picture);
  // Waits until the worker has finished everything.
  void WaitUntilDone();

 private:
  enum class State { Queued, Decoding, Finished, Taken };
  struct Job {
    std::string path;
    SCellGrid grid;
    State state;
    SDecodedPicture picture;
  };

  void Run();

  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<Job> Jobs;
  bool Stopping = false;
  std::thread Worker;
};
