/*
 * Each load looks its arguments up in a map and asks the backend only when the entry is new;
 * whatever the backend answered is kept and returned from then on.
 */
#include "LoadedFiles.h"

int CLoadedFiles::LoadImageFile(CPlatformBackend& from, const char* path) {
  auto [kept, added] = Pictures.try_emplace({path, -1, 0, 0, 0, 0});
  if (added) kept->second.push_back(from.LoadImageFile(path));
  return kept->second.front();
}

int CLoadedFiles::LoadImageDivided(CPlatformBackend& from, const char* path, int cells, int across,
                                   int down, int width, int height, int* handles) {
  auto [kept, added] = Pictures.try_emplace({path, cells, across, down, width, height});
  std::vector<int>& cut = kept->second;
  if (added) {
    // One slot per cell and a last one for the backend's return value: 4 cells make 5 slots.
    cut.assign(static_cast<std::size_t>(cells) + 1, -1);
    cut.back() = from.LoadImageDivided(path, cells, across, down, width, height, cut.data());
  }
  for (int i = 0; i < cells; i++) handles[i] = cut[static_cast<std::size_t>(i)];
  return cut.back();
}

int CLoadedFiles::LoadSoundFile(CPlatformBackend& from, const char* path, int buffers) {
  auto [kept, added] = Sounds.try_emplace({path, buffers}, -1);
  if (added) kept->second = from.LoadSoundFile(path, buffers);
  return kept->second;
}
