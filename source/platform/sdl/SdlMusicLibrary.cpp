#include "SdlMusicLibrary.h"

#include <algorithm>
#include <cstdio>

void CMusicLibrary::Start(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) Tunes.push_back(Tune{path, nullptr, TuneState::Waiting});
  Worker = std::thread([this] { Run(); });
}

void CMusicLibrary::Stop() {
  if (!Worker.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(Lock);
    Stopping = true;
  }
  Changed.notify_all();
  Worker.join();
  for (Tune& tune : Tunes) {
    Mix_FreeMusic(tune.music);
    tune.music = nullptr;
  }
  for (Mix_Music* music : Spent) Mix_FreeMusic(music);
  Spent.clear();
  Tunes.clear();
  Urgent = -1;
  LastTaken = -1;
  Stopping = false;
}

CMusicLibrary::Taken CMusicLibrary::TryTake(const std::string& key, Mix_Music*& music) {
  std::unique_lock<std::mutex> lock(Lock);
  auto found =
      std::find_if(Tunes.begin(), Tunes.end(), [&](const Tune& tune) { return tune.path == key; });
  std::size_t index = found - Tunes.begin();
  if (found == Tunes.end()) Tunes.push_back(Tune{key, nullptr, TuneState::Waiting});
  if (Tunes[index].state == TuneState::Failed) return Taken::Failed;
  if (Tunes[index].state != TuneState::Ready) {
    if (Urgent != static_cast<int>(index)) {
      Urgent = static_cast<int>(index);
      Changed.notify_all();
    }
    return Taken::Opening;
  }
  music = Tunes[index].music;
  LastTaken = static_cast<int>(index);
  Tunes[index].music = nullptr;
  Tunes[index].state = TuneState::Waiting;
  Changed.notify_all();
  return Taken::Ready;
}

void CMusicLibrary::Discard(Mix_Music* music) {
  {
    const std::lock_guard<std::mutex> lock(Lock);
    Spent.push_back(music);
  }
  Changed.notify_all();
}

// The tune asked for first; otherwise one tune ready ahead, the one after
// the last taken. The list is in the order the game plays its tunes (the
// stage's first, then by name: the boss's, the ending's). Every opened tune
// holds a FluidSynth of its own with the soundfont loaded, 8 to 18 MB, so
// opening them all ahead would take the game to 75 MB.
int CMusicLibrary::NextToLoad() const {
  if (Urgent >= 0 && Tunes[Urgent].state == TuneState::Waiting) return Urgent;
  if (Tunes.empty()) return -1;
  for (const Tune& tune : Tunes) {
    if (tune.state == TuneState::Ready || tune.state == TuneState::Loading) return -1;
  }
  const std::size_t next = static_cast<std::size_t>(LastTaken + 1) % Tunes.size();
  return Tunes[next].state == TuneState::Waiting ? static_cast<int>(next) : -1;
}

void CMusicLibrary::Run() {
  std::unique_lock<std::mutex> lock(Lock);
  while (!Stopping) {
    if (!Spent.empty()) {
      Mix_Music* music = Spent.back();
      Spent.pop_back();
      lock.unlock();
      Mix_FreeMusic(music);
      lock.lock();
      continue;
    }
    const int next = NextToLoad();
    if (next < 0) {
      Changed.wait(lock);
      continue;
    }
    if (Urgent == next) Urgent = -1;
    Tunes[next].state = TuneState::Loading;
    const std::string path = Tunes[next].path;
    lock.unlock();
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (music == nullptr) {
      std::fprintf(stderr, "music: cannot open %s (%s)\n", path.c_str(), Mix_GetError());
    }
    lock.lock();
    Tunes[next].music = music;
    Tunes[next].state = music != nullptr ? TuneState::Ready : TuneState::Failed;
    Changed.notify_all();
  }
}
