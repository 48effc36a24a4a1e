#include "SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "SdlShared.h"

namespace {

constexpr const char* SoundFontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* SoundFontPackage = "timgm6mb-soundfont";
constexpr const char* MusicDirectory = "data/sound";
// Opening a tune takes up to half a second, so the one the stage needs soonest
// after launch goes first; the rest follow in name order.
constexpr const char* FirstTune = "hosinokirameki.mid";

constexpr int AudioRate = 44100;
// Samples per mixing pass: 23 ms at 44.1 kHz, short enough for shot sounds and
// long enough that the synthesiser never starves on a busy frame.
constexpr int AudioChunkSamples = 1024;
// One effect's three play buffers can sound at once: a third of full scale each
// keeps their sum from clipping.
constexpr int EffectVolume = MIX_MAX_VOLUME / 3;
// SDL_mixer turns this into the synthesiser's gain (1.2 at full volume, which
// clips on dense passages); 0.4 leaves room for the effects on top.
constexpr int MusicVolume = MIX_MAX_VOLUME / 3;
constexpr int MostEffectBuffers = 8;
// The player's volumes run from 0 to this; the full one is the mix above.
constexpr int FullLevel = 10;

int Scaled(int volume, int level) { return volume * std::clamp(level, 0, FullLevel) / FullLevel; }

std::vector<std::string> TunesInMusicDirectory() {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(MusicDirectory, error)) {
    if (entry.path().extension() == ".mid") {
      paths.push_back(entry.path().lexically_normal().string());
    }
  }
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    const bool aFirst = std::filesystem::path(a).filename() == FirstTune;
    const bool bFirst = std::filesystem::path(b).filename() == FirstTune;
    return aFirst != bFirst ? aFirst : a < b;
  });
  return paths;
}

}  // namespace

void CSdlAudio::Open() {
  // Naming the soundfont keeps MIDI from sounding like whichever one happens to
  // be installed; SDL_mixer checks it when its FluidSynth player opens.
  std::error_code error;
  const bool haveSoundFont = std::filesystem::is_regular_file(SoundFontPath, error);
  if (haveSoundFont) Mix_SetSoundFonts(SoundFontPath);

  const auto open = [] {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(AudioRate, MIX_DEFAULT_FORMAT, 2, AudioChunkSamples) == 0) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  };
  if (!open()) {
    std::fprintf(stderr, "audio: no sound device (%s); running silently\n", SDL_GetError());
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (!open()) return;
  }
  AudioOpen = true;
  Mix_AllocateChannels(0);
  Mix_VolumeMusic(Scaled(MusicVolume, MusicLevel));

  if (!haveSoundFont) {
    std::fprintf(stderr, "music: soundfont %s is missing (Debian package %s); no music\n",
                 SoundFontPath, SoundFontPackage);
    return;
  }
  // The MIDI player must be loaded and opened here, before the worker exists:
  // doing it on first use would let two threads set it up at once.
  if ((Mix_Init(MIX_INIT_MID) & MIX_INIT_MID) == 0) {
    std::fprintf(stderr, "music: SDL_mixer cannot play MIDI (%s); no music\n", Mix_GetError());
    return;
  }
  MusicAvailable = true;
  Music.Start(TunesInMusicDirectory());
}

void CSdlAudio::Close() {
  Music.Stop();
  if (AudioOpen) {
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
  }
  // The worker is gone: what was playing is freed here.
  Mix_FreeMusic(PlayingMusic);
  PlayingMusic = nullptr;
  for (const Sound& sound : Sounds) Mix_FreeChunk(sound.chunk);
  Sounds.clear();
  if (AudioOpen) {
    Mix_CloseAudio();
    Mix_Quit();
    AudioOpen = false;
  }
  MusicAvailable = false;
}

int CSdlAudio::LoadSoundFile(const char* path, int buffers) {
  if (!AudioOpen) return -1;
  SDL_RWops* file = SDL_RWFromFile(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "sound: cannot open %s (%s)\n", path, SDL_GetError());
    return -1;
  }
  // Only real WAV files go to the mixer: anything else would be handed to its
  // music decoders, which the tune worker may be using at this very moment.
  char magic[4] = {};
  const bool isWave = SDL_RWread(file, magic, 1, sizeof magic) == sizeof magic &&
                      std::memcmp(magic, "RIFF", sizeof magic) == 0 &&
                      SDL_RWseek(file, 0, RW_SEEK_SET) == 0;
  if (!isWave) {
    SDL_RWclose(file);
    std::fprintf(stderr, "sound: %s is not a WAV file\n", path);
    return -1;
  }
  Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 1);
  if (chunk == nullptr) {
    std::fprintf(stderr, "sound: cannot load %s (%s)\n", path, Mix_GetError());
    return -1;
  }
  buffers = std::clamp(buffers, 1, MostEffectBuffers);
  const int first = ChannelCount;
  ChannelCount += buffers;
  Mix_AllocateChannels(ChannelCount);
  for (int channel = first; channel < ChannelCount; channel++) {
    Mix_Volume(channel, Scaled(EffectVolume, EffectsLevel));
  }
  Sounds.push_back(Sound{chunk, first, buffers, 0});
  return static_cast<int>(Sounds.size()) - 1;
}

void CSdlAudio::SetVolumes(int music, int effects) {
  MusicLevel = music;
  EffectsLevel = effects;
  if (!AudioOpen) return;
  Mix_VolumeMusic(Scaled(MusicVolume, MusicLevel));
  for (int channel = 0; channel < ChannelCount; channel++) {
    Mix_Volume(channel, Scaled(EffectVolume, EffectsLevel));
  }
}

void CSdlAudio::PlaySoundEffect(int sound) {
  if (sound < 0 || sound >= static_cast<int>(Sounds.size())) return;
  Sound& effect = Sounds[sound];
  // Playing on a sounding channel cuts it off and starts again: the oldest of
  // the effect's buffers gives way.
  Mix_PlayChannel(effect.firstChannel + effect.next, effect.chunk, 0);
  effect.next = (effect.next + 1) % effect.buffers;
}

void CSdlAudio::PlayMusicFile(const char* path) {
  if (!MusicAvailable || path == nullptr) return;
  StopMusicFile();
  PendingTune = NormalisedPath(path);
  StartPendingTune();
}

void CSdlAudio::StartPendingTune() {
  if (PendingTune.empty()) return;
  Mix_Music* tune = nullptr;
  const CMusicLibrary::Taken taken = Music.TryTake(PendingTune, tune);
  if (taken == CMusicLibrary::Taken::Opening) return;
  const std::string path = std::move(PendingTune);
  PendingTune.clear();
  if (taken == CMusicLibrary::Taken::Failed) return;
  if (Mix_PlayMusic(tune, 0) != 0) {
    std::fprintf(stderr, "music: cannot play %s (%s)\n", path.c_str(), Mix_GetError());
    Music.Discard(tune);
    return;
  }
  PlayingMusic = tune;
}

void CSdlAudio::StopMusicFile() {
  PendingTune.clear();
  if (PlayingMusic == nullptr) return;
  Mix_HaltMusic();
  Music.Discard(PlayingMusic);
  PlayingMusic = nullptr;
}
