// The pictures and sounds a backend loaded, by what the game asked for: a
// game started again on the same window asks for the same files and is handed
// the same handles, without loading anything twice.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Platform.h"

class CLoadedFiles {
 public:
  int LoadImageFile(CPlatformBackend& from, const char* path);
  int LoadImageDivided(CPlatformBackend& from, const char* path, int cells, int across, int down,
                       int width, int height, int* handles);
  int LoadSoundFile(CPlatformBackend& from, const char* path, int buffers);

 private:
  std::map<std::tuple<std::string, int, int, int, int, int>, std::vector<int>> Pictures;
  std::map<std::pair<std::string, int>, int> Sounds;
};
