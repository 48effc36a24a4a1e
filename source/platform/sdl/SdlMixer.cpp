#include "SdlMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* SoundFontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* SoundFontPackage = "timgm6mb-soundfont";
constexpr const char* MusicDirectory = "data/sound";

// The balance, measured over a whole game with bench/mix.sh (docs/sound.md):
// the music 2.5 dB under what the synthesiser renders, each effect 2 dB under
// its file's level. An explosion is then at least as loud as the music around
// it, and the busiest moments of a game peak at the limiter's ceiling. (Until
// this balance the effects played at a third of their level and the music at
// the synthesiser's, which buried every effect 3 to 9 dB under the music.)
constexpr float MusicLevel = 0.75f;
constexpr float EffectLevel = 0.8f;
// The limiter holds the mix at or under this (-1 dBFS); it lets go of a peak
// within about 100 ms.
constexpr float Ceiling = 0.891f;
constexpr float LimiterRelease = 1.0f / (0.1f * CSdlMixer::Rate);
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

int CSdlMixer::AddSound(const std::string& path, int buffers) {
  Sounds.push_back(Sound{path, buffers, VoiceCount, false, 1, {}});
  VoiceCount += buffers;
  return static_cast<int>(Sounds.size()) - 1;
}

void CSdlMixer::DecodeSounds() {
  for (Sound& sound : Sounds) {
    if (!sound.decoded) Decode(sound);
  }
  Voices.resize(static_cast<std::size_t>(VoiceCount));
  NextBuffer.resize(Sounds.size());
}

void CSdlMixer::Decode(Sound& sound) {
  sound.decoded = true;
  SDL_AudioSpec format{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV(sound.path.c_str(), &format, &data, &length) == nullptr) {
    std::fprintf(stderr, "sound: cannot load %s (%s)\n", sound.path.c_str(), SDL_GetError());
    return;
  }
  // Mono stays mono: every effect is, and the mixer puts it on both sides.
  sound.channels = format.channels == 1 ? 1 : 2;
  SDL_AudioStream* stream = SDL_NewAudioStream(format.format, format.channels, format.freq,
                                               AUDIO_S16SYS, sound.channels, Rate);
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

bool CSdlMixer::OpenMusic() {
  std::error_code error;
  if (!std::filesystem::is_regular_file(SoundFontPath, error)) {
    std::fprintf(stderr, "music: soundfont %s is missing (Debian package %s); no music\n",
                 SoundFontPath, SoundFontPackage);
    return false;
  }
  return Synth.Open(SoundFontPath, TunesInMusicDirectory(), Rate);
}

void CSdlMixer::Close() {
  Synth.Close();
  Sounds.clear();
  VoiceCount = 0;
  Voices.clear();
  NextBuffer.clear();
  LimiterGain = 1;
}

void CSdlMixer::StartEffect(int sound) {
  if (sound < 0 || sound >= static_cast<int>(NextBuffer.size())) return;
  const Sound& effect = Sounds[static_cast<std::size_t>(sound)];
  // Playing on a sounding buffer cuts it off and starts again: the oldest of
  // the effect's buffers gives way.
  int& next = NextBuffer[static_cast<std::size_t>(sound)];
  Voices[static_cast<std::size_t>(effect.firstVoice) + static_cast<std::size_t>(next)] =
      Voice{sound, 0};
  next = (next + 1) % effect.buffers;
}

void CSdlMixer::Mix(Sint16* out, int frames) {
  frames = std::min(frames, MostFrames);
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
  MixEffects(frames, EffectLevel * EffectsGain.load(std::memory_order_relaxed) / 32768);
  Limit(frames);
  // The limiter keeps every sample under the ceiling; the clamp is only a
  // guard against a value that would wrap around.
  for (std::size_t i = 0; i < static_cast<std::size_t>(frames); i++) {
    out[2 * i] = static_cast<Sint16>(std::lrint(std::clamp(left[i], -1.0f, 1.0f) * FullScale));
    out[2 * i + 1] = static_cast<Sint16>(std::lrint(std::clamp(right[i], -1.0f, 1.0f) * FullScale));
  }
}

void CSdlMixer::MixEffects(int frames, float gain) {
  for (Voice& voice : Voices) {
    if (voice.sound < 0) continue;
    const Sound& sound = Sounds[static_cast<std::size_t>(voice.sound)];
    const auto channels = static_cast<std::size_t>(sound.channels);
    const std::size_t length = sound.samples.size() / channels;
    const std::size_t count = std::min<std::size_t>(length - voice.at, frames);
    const Sint16* from = sound.samples.data() + voice.at * channels;
    for (std::size_t i = 0; i < count; i++) {
      const float l = from[i * channels];
      const float r = from[i * channels + channels - 1];
      Left[i] += l * gain;
      Right[i] += r * gain;
    }
    voice.at += count;
    if (voice.at >= length) voice = Voice{};
  }
}

// A peak over the ceiling is met at once by turning the whole mix down just
// enough, and the gain comes back up over the following tenth of a second:
// no sample ever reaches full scale, however many explosions coincide.
void CSdlMixer::Limit(int frames) {
  for (int i = 0; i < frames; i++) {
    const float peak = std::max(std::abs(Left[i]), std::abs(Right[i]));
    const float allowed = peak > Ceiling ? Ceiling / peak : 1.0f;
    if (allowed < LimiterGain) {
      LimiterGain = allowed;
    } else {
      LimiterGain = std::min(allowed, LimiterGain + LimiterRelease);
    }
    Left[i] *= LimiterGain;
    Right[i] *= LimiterGain;
  }
}
