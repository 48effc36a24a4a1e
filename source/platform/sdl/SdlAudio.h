// Sound effects and tunes: SDL_mixer's channels for the effects, its
// FluidSynth player for the MIDI music.
#pragma once

#include <SDL_mixer.h>

#include <string>
#include <vector>

#include "SdlMusicLibrary.h"

class CSdlAudio {
 public:
  CSdlAudio() = default;
  CSdlAudio(const CSdlAudio&) = delete;
  CSdlAudio& operator=(const CSdlAudio&) = delete;
  ~CSdlAudio() = default;

  // Opens the sound device (a silent one if there is none) and, given the
  // soundfont, starts the worker that opens the tunes.
  void Open();
  void Close();

  int LoadSoundFile(const char* path, int buffers);
  void PlaySoundEffect(int sound);
  void PlayMusicFile(const char* path);
  void StopMusicFile();
  // Starts the tune asked for once it has been opened; called with every pump.
  void StartPendingTune();
  // 0 silent to 10 full; before the device opens or after.
  void SetVolumes(int music, int effects);

 private:
  struct Sound {
    Mix_Chunk* chunk;
    int firstChannel;
    int buffers;
    int next;
  };

  int MusicLevel = 10;
  int EffectsLevel = 10;
  bool AudioOpen = false;
  int ChannelCount = 0;
  std::vector<Sound> Sounds;
  bool MusicAvailable = false;
  CMusicLibrary Music;
  Mix_Music* PlayingMusic = nullptr;
  // The tune asked for while it was still being opened; started by the first
  // pump that finds it ready.
  std::string PendingTune;
};
