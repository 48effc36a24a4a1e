#include "SdlAudio.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "SdlShared.h"

namespace {

constexpr const char* SoundFontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* SoundFontPackage = "timgm6mb-soundfont";
constexpr const char* MusicDirectory = "data/sound";

constexpr int AudioRate = 44100;
// Samples per mixing pass: 23 ms at 44.1 kHz, short enough for shot sounds and
// long enough that the synthesiser never starves on a busy frame.
constexpr int AudioChunkSamples = 1024;
constexpr int MostEffectBuffers = 8;
constexpr int RequestSlots = 64;  // effects in flight between two mixing passes at most
// The music as the synthesiser renders it, and each effect at a third of its
// file's level: one effect's three play buffers can sound at once.
constexpr float MusicLevel = 1.0f;
constexpr float EffectLevel = 42.0f / 128;
constexpr float FullScale = 32767;

std::vector<std::string> TunesInMusicDirectory() {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(MusicDirectory, error)) {
    if (entry.path().extension() == ".mid") paths.push_back(entry.path().lexically_normal());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

int CSdlAudio::LoadSoundFile(const char* path, int buffers) {
  SDL_RWops* file = SDL_RWFromFile(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "sound: cannot open %s (%s)\n", path, SDL_GetError());
    return -1;
  }
  char magic[4] = {};
  const bool isWave = SDL_RWread(file, magic, 1, sizeof magic) == sizeof magic &&
                      std::memcmp(magic, "RIFF", sizeof magic) == 0;
  SDL_RWclose(file);
  if (!isWave) {
    std::fprintf(stderr, "sound: %s is not a WAV file\n", path);
    return -1;
  }
  buffers = std::clamp(buffers, 1, MostEffectBuffers);
  Sound sound{path, buffers, VoiceCount, 1, {}};
  // Once the sound is up the audio thread reads the list: a late effect is
  // decoded here and joins it under the device's lock.
  if (BringUpThread.joinable() || Up.load(std::memory_order_acquire)) {
    WaitUntilUp();
    Decode(sound);
    if (Device != 0) SDL_LockAudioDevice(Device);
    Sounds.push_back(std::move(sound));
    VoiceCount += buffers;
    Voices.resize(static_cast<std::size_t>(VoiceCount));
    NextBuffer.resize(Sounds.size());
    if (Device != 0) SDL_UnlockAudioDevice(Device);
    return static_cast<int>(Sounds.size()) - 1;
  }
  Sounds.push_back(std::move(sound));
  VoiceCount += buffers;
  return static_cast<int>(Sounds.size()) - 1;
}

void CSdlAudio::StartBringUp() {
  if (BringUpThread.joinable() || Up.load(std::memory_order_acquire)) return;
  Stopping = false;
  BringUpThread = std::thread([this] { BringUp(); });
}

void CSdlAudio::WaitUntilUp() {
  if (BringUpThread.joinable()) BringUpThread.join();
}

void CSdlAudio::BringUp() {
  for (Sound& sound : Sounds) {
    if (!Stopping) Decode(sound);
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(SoundFontPath, error)) {
    std::fprintf(stderr, "music: soundfont %s is missing (Debian package %s); no music\n",
                 SoundFontPath, SoundFontPackage);
  } else if (!Stopping) {
    MusicAvailable = Synth.Open(SoundFontPath, TunesInMusicDirectory(), AudioRate);
  }
  if (!Stopping && OpenDevice()) {
    Up.store(true, std::memory_order_release);
    SDL_PauseAudioDevice(Device, 0);
  }
  // Reading the soundfont's tables left this thread's heap with free pages.
  malloc_trim(0);
  // SDL frees a thread's error message only for threads it started itself.
  SDL_TLSCleanup();
}

bool CSdlAudio::OpenDevice() {
  Voices.assign(static_cast<std::size_t>(VoiceCount), Voice{});
  NextBuffer.assign(Sounds.size(), 0);
  Left.assign(AudioChunkSamples, 0);
  Right.assign(AudioChunkSamples, 0);
  SDL_AudioSpec want{};
  want.freq = AudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = AudioChunkSamples;
  want.callback = Callback;
  want.userdata = this;
  const auto open = [&] {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    // No change allowed: SDL converts to whatever the device takes.
    Device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (Device != 0) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  };
  if (!open()) {
    std::fprintf(stderr, "audio: no sound device (%s); running silently\n", SDL_GetError());
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (!open()) return false;
  }
  AudioStarted = true;
  return true;
}

void CSdlAudio::Decode(Sound& sound) const {
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV(sound.path.c_str(), &spec, &data, &length) == nullptr) {
    std::fprintf(stderr, "sound: cannot load %s (%s)\n", sound.path.c_str(), SDL_GetError());
    return;
  }
  // Mono stays mono: every effect is, and the mixer spreads it over both sides.
  sound.channels = spec.channels == 1 ? 1 : 2;
  SDL_AudioStream* stream = SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_F32SYS,
                                               sound.channels, AudioRate);
  if (stream != nullptr && SDL_AudioStreamPut(stream, data, static_cast<int>(length)) == 0 &&
      SDL_AudioStreamFlush(stream) == 0) {
    sound.samples.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)) /
                         sizeof(Sint16));
    const int got = SDL_AudioStreamGet(stream, sound.samples.data(),
                                       static_cast<int>(sound.samples.size() * sizeof(Sint16)));
    sound.samples.resize(static_cast<std::size_t>(std::max(got, 0)) / sizeof(Sint16));
  } else {
    std::fprintf(stderr, "sound: cannot convert %s (%s)\n", sound.path.c_str(), SDL_GetError());
  }
  SDL_FreeAudioStream(stream);
  SDL_FreeWAV(data);
}

void CSdlAudio::Close() {
  Stopping = true;
  WaitUntilUp();
  if (Device != 0) SDL_CloseAudioDevice(Device);
  Device = 0;
  if (AudioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  AudioStarted = false;
  Up = false;
  Synth.Close();
  MusicAvailable = false;
  Sounds.clear();
  VoiceCount = 0;
  PendingTune.clear();
  RequestsWritten = 0;
  RequestsRead = 0;
  TuneRequest = 0;
  TuneRequestSeen = 0;
}

void CSdlAudio::PlaySoundEffect(int sound) {
  if (sound < 0 || sound >= static_cast<int>(Sounds.size()) || sound > UINT16_MAX ||
      !Up.load(std::memory_order_acquire)) {
    return;
  }
  const std::uint32_t written = RequestsWritten.load(std::memory_order_relaxed);
  if (written - RequestsRead.load(std::memory_order_acquire) >= RequestSlots) return;
  Requests[written % RequestSlots] = static_cast<std::uint16_t>(sound);
  RequestsWritten.store(written + 1, std::memory_order_release);
}

void CSdlAudio::PlayMusicFile(const char* path) {
  if (path == nullptr) return;
  StopMusicFile();
  PendingTune = NormalisedPath(path);
  StartPendingTune();
}

void CSdlAudio::StartPendingTune() {
  if (PendingTune.empty() || !Up.load(std::memory_order_acquire)) return;
  if (MusicAvailable) PostTune(Synth.TuneOf(PendingTune));
  PendingTune.clear();
}

void CSdlAudio::StopMusicFile() {
  PendingTune.clear();
  if (Up.load(std::memory_order_acquire)) PostTune(-1);
}

void CSdlAudio::PostTune(int tune) {
  TuneSerial++;
  TuneRequest.store((TuneSerial << 8) | static_cast<std::uint32_t>(tune + 1),
                    std::memory_order_release);
}

void CSdlAudio::Callback(void* self, Uint8* stream, int bytes) {
  auto& audio = *static_cast<CSdlAudio*>(self);
  const int frames = bytes / static_cast<int>(2 * sizeof(Sint16));
  auto* out = reinterpret_cast<Sint16*>(stream);
  for (int done = 0; done < frames; done += AudioChunkSamples) {
    audio.Mix(out + 2 * done, std::min(AudioChunkSamples, frames - done));
  }
}

void CSdlAudio::Mix(Sint16* out, int frames) {
  const std::uint32_t request = TuneRequest.load(std::memory_order_acquire);
  if (request != TuneRequestSeen) {
    TuneRequestSeen = request;
    Synth.Start(static_cast<int>(request & 0xff) - 1);
  }
  StartEffects();
  float* left = Left.data();
  float* right = Right.data();
  if (Synth.Render(left, right, frames)) {
    const float gain = MusicLevel * MusicGain.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; i++) {
      left[i] *= gain;
      right[i] *= gain;
    }
  } else {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
  }
  MixEffects(frames);
  for (int i = 0; i < frames; i++) {
    out[2 * i] =
        static_cast<Sint16>(std::lrint(std::clamp(left[i] * FullScale, -FullScale, FullScale)));
    out[2 * i + 1] =
        static_cast<Sint16>(std::lrint(std::clamp(right[i] * FullScale, -FullScale, FullScale)));
  }
}

void CSdlAudio::StartEffects() {
  const std::uint32_t written = RequestsWritten.load(std::memory_order_acquire);
  std::uint32_t read = RequestsRead.load(std::memory_order_relaxed);
  for (; read != written; read++) {
    const int sound = Requests[read % RequestSlots];
    const Sound& effect = Sounds[static_cast<std::size_t>(sound)];
    // Playing on a sounding buffer cuts it off and starts again: the oldest of
    // the effect's buffers gives way.
    int& next = NextBuffer[static_cast<std::size_t>(sound)];
    Voices[static_cast<std::size_t>(effect.firstVoice + next)] = Voice{sound, 0};
    next = (next + 1) % effect.buffers;
  }
  RequestsRead.store(read, std::memory_order_release);
}

void CSdlAudio::MixEffects(int frames) {
  const float gain = EffectLevel * EffectsGain.load(std::memory_order_relaxed) / 32768;
  for (Voice& voice : Voices) {
    if (voice.sound < 0) continue;
    const Sound& sound = Sounds[static_cast<std::size_t>(voice.sound)];
    const std::size_t length = sound.samples.size() / static_cast<std::size_t>(sound.channels);
    const std::size_t count = std::min<std::size_t>(length - voice.at, frames);
    const Sint16* from = sound.samples.data() + voice.at * static_cast<std::size_t>(sound.channels);
    for (std::size_t i = 0; i < count; i++) {
      const float l = from[i * static_cast<std::size_t>(sound.channels)];
      const float r = sound.channels == 2 ? from[2 * i + 1] : l;
      Left[i] += l * gain;
      Right[i] += r * gain;
    }
    voice.at += count;
    if (voice.at >= length) voice = Voice{};
  }
}
