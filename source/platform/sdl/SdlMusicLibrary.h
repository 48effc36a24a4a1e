// The tunes, opened ahead of their turn by a worker thread.
#pragma once

#include <SDL_mixer.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The tunes, opened ahead on a worker thread because opening one (FluidSynth
// reading the soundfont) costs a frame or thirty. A tune that has been played
// is opened afresh for its next turn, since SDL_mixer's FluidSynth music cannot
// rewind. Every Mix_LoadMUS and every Mix_FreeMusic of a tune happens on the
// worker: SDL_mixer 2.6 guards neither its decoder tables nor FluidSynth's
// start-up against a second loading thread, but it locks the audio device
// around everything it shares with playback.
class CMusicLibrary {
 public:
  CMusicLibrary() = default;
  CMusicLibrary(const CMusicLibrary&) = delete;
  CMusicLibrary& operator=(const CMusicLibrary&) = delete;
  ~CMusicLibrary() { Stop(); }

  void Start(const std::vector<std::string>& paths);

  // Joins the worker and frees every tune it holds; none of them is playing,
  // since a tune leaves the library when it starts.
  void Stop();

  enum class Taken { Ready, Opening, Failed };

  // Hands over the opened tune of that file in `music`; while it is still
  // being opened it goes to the front of the queue and the caller asks again
  // later, so that no frame waits for FluidSynth. The library keeps no hold
  // on a tune it has handed over.
  Taken TryTake(const std::string& key, Mix_Music*& music);

  // Takes back a tune that is no longer playing, to be freed off the frame.
  void Discard(Mix_Music* music);

 private:
  enum class TuneState { Waiting, Loading, Ready, Failed };
  struct Tune {
    std::string path;
    Mix_Music* music;
    TuneState state;
  };

  int NextToLoad() const;
  void Run();

  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<Tune> Tunes;
  std::vector<Mix_Music*> Spent;
  int Urgent = -1;
  int LastTaken = -1;
  bool Stopping = false;
  std::thread Worker;
};
