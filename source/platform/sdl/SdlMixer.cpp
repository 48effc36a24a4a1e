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
// the effects 0.5 dB over the music against their sources, so that an
// explosion is at least as loud as the music around it. (Until this balance
// the effects played at a third of their level and the music at the
// synthesiser's, which buried every effect 3 to 9 dB under the music.) Both
// then 5.5 dB up together, from the music 2.5 dB under what the synthesiser
// renders and each effect 2 dB under its file: the game at about -18 LUFS
// (bench/loudness.sh), as loud as a player of the genre expects, the
// limiter keeping the loudest moments under the ceiling.
constexpr float LoudnessGain = 1.884f;  // +5.5 dB
constexpr float MusicLevel = 0.75f * LoudnessGain;
constexpr float EffectLevel = 0.8f * LoudnessGain;
// The limiter holds the wave at or under this (-1.7 dBFS), between the
// samples as well as at them: its true peak (EBU R128) stays under -1 dBTP
// with room for the estimate's error. It lets go of a peak within about
// 100 ms.
constexpr float Ceiling = 0.82f;
constexpr float LimiterRelease = 1.0f / (0.1f * CSdlMixer::Rate);

// The wave at a quarter, a half and three quarters of the way between the
// two middle frames of eight: a windowed sinc (Hann, four frames each way),
// each phase summing to 1.
using SPhases = std::array<std::array<float, 8>, 3>;
SPhases MakePhases() {
  const double pi = 3.14159265358979323846;
  SPhases phases{};
  for (int p = 0; p < 3; p++) {
    const double fraction = (p + 1) / 4.0;
    double sum = 0;
    std::array<double, 8> taps{};
    for (int j = 0; j < 8; j++) {
      const double d = 3 + fraction - j;  // frames from the point to tap j
      const double sinc = std::sin(pi * d) / (pi * d);
      taps[static_cast<std::size_t>(j)] = sinc * 0.5 * (1 + std::cos(pi * d / 4));
      sum += taps[static_cast<std::size_t>(j)];
    }
    for (int j = 0; j < 8; j++) {
      phases[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)] =
          static_cast<float>(taps[static_cast<std::size_t>(j)] / sum);
    }
  }
  return phases;
}
const SPhases Phases = MakePhases();

float NeededFor(float peak) { return peak > Ceiling ? Ceiling / peak : 1.0f; }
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
  Window.assign(LookAhead, Delayed{});
  WindowAt = 0;
  HistoryLeft.fill(0);
  HistoryRight.fill(0);
  HeldGain = 1;
  HeldSum = LookAhead;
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

// Each frame enters a window of LookAhead frames and leaves it limited. The
// gain it leaves with is the mean, over the window, of the least gain needed
// anywhere in each frame's look-ahead (let go of slowly): each look-ahead
// takes in the leaving frame, so every one of those is at or under what it
// needs, and the gain glides down over the look-ahead instead of jumping at a
// peak. What a frame needs is known once the wave on both sides of it is:
// frames enter the window three frames after they are mixed.
void CSdlMixer::Limit(int frames) {
  constexpr std::size_t Newest = Interpolated - 1;
  constexpr std::size_t Middle = Interpolated / 2;  // the frame entering now
  for (std::size_t i = 0; i < static_cast<std::size_t>(frames); i++) {
    std::copy(HistoryLeft.begin() + 1, HistoryLeft.end(), HistoryLeft.begin());
    std::copy(HistoryRight.begin() + 1, HistoryRight.end(), HistoryRight.begin());
    HistoryLeft[Newest] = Left[i];
    HistoryRight[Newest] = Right[i];
    float between = 0;
    for (const auto& taps : Phases) {
      float left = 0;
      float right = 0;
      for (std::size_t j = 0; j < Interpolated; j++) {
        left += taps[j] * HistoryLeft[j];
        right += taps[j] * HistoryRight[j];
      }
      between = std::max({between, std::abs(left), std::abs(right)});
    }
    // The wave between the frame before and this one holds both down.
    Delayed& before = Window[static_cast<std::size_t>((WindowAt + LookAhead - 1) % LookAhead)];
    before.needed = std::min(before.needed, NeededFor(between));
    const float left = HistoryLeft[Middle];
    const float right = HistoryRight[Middle];
    const float peak = std::max({std::abs(left), std::abs(right), between});
    Enter(left, right, NeededFor(peak), i);
  }
}

void CSdlMixer::Enter(float left, float right, float needed, std::size_t frame) {
  // The look-ahead: the frames in the window, the leaving one among them,
  // and the new one.
  float least = needed;
  for (const Delayed& d : Window) least = std::min(least, d.needed);
  Delayed& slot = Window[static_cast<std::size_t>(WindowAt)];
  const Delayed leaving = slot;
  slot = Delayed{left, right, needed, 1};
  HeldGain = std::min(least, HeldGain + LimiterRelease);
  HeldSum += static_cast<double>(HeldGain) - leaving.held;
  slot.held = HeldGain;
  WindowAt = (WindowAt + 1) % LookAhead;
  const auto gain = static_cast<float>(HeldSum / LookAhead);
  Left[frame] = leaving.left * gain;
  Right[frame] = leaving.right * gain;
}
