// What is heard: the effects' play buffers and the music, each at its level,
// summed and held under full scale. The game drives it from SDL's audio
// thread (CSdlAudio); bench/mix.cpp drives it offline through a whole game to
// measure the balance, so both hear the same mix.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "SdlSynth.h"

class CSdlMixer {
 public:
  static constexpr int Rate = 44100;  // samples a second, both channels alike
  // Frames mixed at most in one call; the audio device asks for this many.
  static constexpr int MostFrames = 1024;

  CSdlMixer() = default;
  CSdlMixer(const CSdlMixer&) = delete;
  CSdlMixer& operator=(const CSdlMixer&) = delete;
  ~CSdlMixer() = default;

  // Notes an effect file and the number of its play buffers; its number.
  int AddSound(const std::string& path, int buffers);
  int SoundCount() const { return static_cast<int>(Sounds.size()); }
  // Decodes the effects noted so far (each once) and makes room for their
  // buffers; a file that will not decode is reported and stays silent.
  void DecodeSounds();
  // Brings up the synthesiser with the tunes of data/sound; false, with a
  // message, leaves the mix without music.
  bool OpenMusic();
  CSdlSynth& Music() { return Synth; }
  void Close();

  // The music's and the effects' levels, 0 to 1 of what the game is mixed
  // for, from any thread: the one place where either is scaled.
  void SetMusicGain(float gain) { MusicGain.store(gain, std::memory_order_relaxed); }
  void SetEffectsGain(float gain) { EffectsGain.store(gain, std::memory_order_relaxed); }

  // The mixing thread's: start an effect on the oldest of its buffers, or a
  // tune (-1: none) from that many milliseconds in, and mix the next frames.
  void StartEffect(int sound);
  void StartTune(int tune, int fromMilliseconds = 0) { Synth.Start(tune, fromMilliseconds); }
  void Mix(Sint16* out, int frames);

 private:
  struct Sound {
    std::string path;
    int buffers;
    int firstVoice;
    bool decoded = false;
    int channels = 1;
    // At the mixer's rate, channels interleaved; empty if it would not decode.
    std::vector<Sint16> samples;
  };
  // One of an effect's play buffers.
  struct Voice {
    int sound = -1;      // none
    std::size_t at = 0;  // frames played
  };

  static void Decode(Sound& sound);
  void MixEffects(int frames, float gain);
  void Limit(int frames);

  std::vector<Sound> Sounds;
  int VoiceCount = 0;
  std::vector<Voice> Voices;
  std::vector<int> NextBuffer;
  CSdlSynth Synth;
  std::atomic<float> MusicGain{1};
  std::atomic<float> EffectsGain{1};
  std::vector<float> Left = std::vector<float>(MostFrames);
  std::vector<float> Right = std::vector<float>(MostFrames);

  // The limiter looks this many frames ahead (about a millisecond): the mix
  // is heard that much later, and its gain comes down smoothly over that
  // time before a peak rather than at the peak itself.
  static constexpr int LookAhead = 48;
  // The last LookAhead frames of the mix, not yet limited, and the gain each
  // would need to stay under the ceiling.
  struct Delayed {
    float left = 0;
    float right = 0;
    float needed = 1;
    float held = 1;  // the least needed over the look-ahead, let go slowly
  };
  std::vector<Delayed> Window = std::vector<Delayed>(LookAhead);
  int WindowAt = 0;
  float HeldGain = 1;
  // The sum of the held gains in the window: their mean is the gain applied.
  double HeldSum = LookAhead;
  // The newest frames of the mix, oldest first, from which the wave between
  // two of them (four times oversampled) is found before they enter the
  // window: a peak can lie between the samples.
  static constexpr int Interpolated = 8;
  std::array<float, Interpolated> HistoryLeft{};
  std::array<float, Interpolated> HistoryRight{};

  void Enter(float left, float right, float needed, std::size_t frame);
};
