// Pictures as the SDL backend keeps them: each cell trimmed to its visible
// pixels, a sparse one cut into runs of tiles, all packed into one surface.
// Whatever the packing, drawing a cell's pieces back must give exactly the
// cell as the file has it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "SdlPictureDecoder.h"
#include "SdlPng.h"

namespace {

Uint32 PixelAt(const SDL_Surface* surface, int x, int y) {
  Uint32 pixel = 0;
  std::memcpy(&pixel,
              static_cast<const Uint8*>(surface->pixels) +
                  static_cast<std::ptrdiff_t>(y) * surface->pitch +
                  static_cast<std::ptrdiff_t>(x) * 4,
              4);
  return pixel;
}

struct SPictureCase {
  const char* path;
  SCellGrid grid;
  bool sparse;  // cut into many pieces, a small share of its cell
};

void PrintTo(const SPictureCase& the, std::ostream* out) { *out << the.path; }

class PictureTest : public testing::TestWithParam<SPictureCase> {};

TEST_P(PictureTest, EveryCellDrawsBackAsTheFileHasIt) {
  const SPictureCase& the = GetParam();
  std::string error;
  SDL_Surface* file = ReadPng(the.path, error);
  ASSERT_NE(file, nullptr) << error;
  SDecodedPicture decoded = DecodePicture(the.path, the.grid);
  ASSERT_NE(decoded.surface, nullptr);
  const int width = the.grid.width > 0 ? the.grid.width : file->w;
  const int height = the.grid.height > 0 ? the.grid.height : file->h;
  ASSERT_EQ(decoded.cells.size(), static_cast<std::size_t>(the.grid.cells));

  for (int i = 0; i < the.grid.cells; i++) {
    // The cell drawn from its pieces onto a clear canvas, pixel for pixel.
    std::vector<Uint32> canvas(static_cast<std::size_t>(width) * height, 0);
    const SCell& cell = decoded.cells[static_cast<std::size_t>(i)];
    int area = 0;
    for (int p = cell.first; p < cell.first + cell.count; p++) {
      const SPiece& piece = decoded.pieces[static_cast<std::size_t>(p)];
      area += piece.source.w * piece.source.h;
      for (int y = 0; y < piece.source.h; y++) {
        for (int x = 0; x < piece.source.w; x++) {
          const int toX = piece.offsetX + x;
          const int toY = piece.offsetY + y;
          ASSERT_TRUE(toX >= 0 && toX < width && toY >= 0 && toY < height) << "piece " << p;
          canvas[static_cast<std::size_t>(toY) * width + toX] =
              PixelAt(decoded.surface, piece.source.x + x, piece.source.y + y);
        }
      }
    }
    const int cellX = (i % the.grid.across) * width;
    const int cellY = (i / the.grid.across) * height;
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        const Uint32 want = PixelAt(file, cellX + x, cellY + y);
        const Uint32 got = canvas[static_cast<std::size_t>(y) * width + x];
        // Where nothing is drawn only a wholly transparent pixel may be.
        if (got != want && !(got == 0 && (want >> 24) == 0)) {
          FAIL() << the.path << " cell " << i << " differs at " << x << "," << y;
        }
      }
    }
    if (the.sparse) {
      EXPECT_GT(cell.count, 1);
      EXPECT_LT(area * 100, width * height * 40) << "pieces cover " << area << " pixels";
    }
  }
  SDL_FreeSurface(decoded.surface);
  SDL_FreeSurface(file);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureTest,
    testing::Values(SPictureCase{"data/image/stars-mid.png", SCellGrid{}, true},
                    SPictureCase{"data/image/stars-near.png", SCellGrid{}, true},
                    SPictureCase{"data/image/stars-far.png", SCellGrid{}, false},
                    SPictureCase{"data/image/logo.png", SCellGrid{}, false},
                    SPictureCase{"data/image/mavu-btleffect061.png", SCellGrid{10, 10, 1, 120, 120},
                                 false},
                    SPictureCase{"data/image/Actor6_0.png", SCellGrid{12, 3, 4, 32, 32}, false}),
    [](const testing::TestParamInfo<SPictureCase>& info) {
      std::string name = std::strrchr(info.param.path, '/') + 1;
      for (char& c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
      }
      return name;
    });

}  // namespace
