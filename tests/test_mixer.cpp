// The mix the game plays: however many effects coincide, no sample reaches
// full scale, nor the wave between them -1 dBTP, and an effect started again
// takes its oldest play buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "SdlMixer.h"

namespace {

// A mono 16-bit WAV file of a square wave at full scale, `frames` long.
std::string LoudWave(const char* name, int frames) {
  const std::string path = testing::TempDir() + name;
  std::ofstream out(path, std::ios::binary);
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) out.put(static_cast<char>(value >> (8 * i)));
  };
  out.write("RIFF", 4);
  put(36 + 2 * static_cast<std::uint32_t>(frames), 4);
  out.write("WAVEfmt ", 8);
  for (const auto& [value, bytes] :
       std::vector<std::pair<std::uint32_t, int>>{{16, 4},
                                                  {1, 2},
                                                  {1, 2},
                                                  {CSdlMixer::Rate, 4},
                                                  {2 * CSdlMixer::Rate, 4},
                                                  {2, 2},
                                                  {16, 2}}) {
    put(value, bytes);
  }
  out.write("data", 4);
  put(2 * static_cast<std::uint32_t>(frames), 4);
  for (int i = 0; i < frames; i++) put((i / 50) % 2 == 0 ? 32767 : 0x8001, 2);
  return path;
}

std::vector<Sint16> Mixed(CSdlMixer& mixer, int frames) {
  std::vector<Sint16> out(2 * static_cast<std::size_t>(frames));
  for (int done = 0; done < frames; done += CSdlMixer::MostFrames) {
    mixer.Mix(out.data() + 2 * done, std::min(CSdlMixer::MostFrames, frames - done));
  }
  return out;
}

int Peak(const std::vector<Sint16>& samples) {
  int peak = 0;
  for (const Sint16 sample : samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
  return peak;
}

// The highest the wave reaches between the samples, as a meter of true peak
// finds it: eight times oversampled through a long windowed sinc.
double TruePeak(const std::vector<Sint16>& samples) {
  constexpr int Over = 8;
  constexpr int Reach = 32;  // frames each way
  const double pi = 3.14159265358979323846;
  const auto frames = static_cast<int>(samples.size() / 2);
  double peak = 0;
  for (int channel = 0; channel < 2; channel++) {
    for (int at = Reach; at < frames - Reach; at++) {
      for (int p = 0; p < Over; p++) {
        const double fraction = static_cast<double>(p) / Over;
        double value = 0;
        for (int j = -Reach + 1; j <= Reach; j++) {
          const double d = fraction - j;
          const double sinc = d == 0 ? 1 : std::sin(pi * d) / (pi * d);
          const double window = 0.5 * (1 + std::cos(pi * d / Reach));
          value += sinc * window * samples[2 * static_cast<std::size_t>(at + j) + channel];
        }
        peak = std::max(peak, std::abs(value));
      }
    }
  }
  return peak;
}

TEST(Mixer, EffectsPiledUpStayUnderFullScale) {
  CSdlMixer mixer;
  const int first = mixer.AddSound(LoudWave("loud-a.wav", CSdlMixer::Rate), 8);
  const int second = mixer.AddSound(LoudWave("loud-b.wav", CSdlMixer::Rate), 8);
  mixer.DecodeSounds();
  for (int i = 0; i < 8; i++) {
    mixer.StartEffect(first);
    mixer.StartEffect(second);
  }
  const std::vector<Sint16> out = Mixed(mixer, CSdlMixer::Rate / 2);
  // Sixteen full-scale square waves at once: turned down to the ceiling,
  // -1.7 dBFS (26,869), and further for the wave's overshoot between the
  // samples, which stays under -1 dBTP (29,205) however it is measured.
  EXPECT_GT(Peak(out), 22000);
  EXPECT_LE(Peak(out), 26869);
  EXPECT_LE(TruePeak(out), 29205);
}

TEST(Mixer, AnEffectStartedAgainTakesItsOldestBuffer) {
  CSdlMixer mixer;
  // Quiet enough that three at once would stay under the limiter.
  mixer.SetEffectsGain(0.12f);
  const int sound = mixer.AddSound(LoudWave("short.wav", 4 * CSdlMixer::MostFrames), 2);
  mixer.DecodeSounds();
  mixer.StartEffect(sound);
  const int once = Peak(Mixed(mixer, CSdlMixer::MostFrames));
  ASSERT_GT(once, 0);
  // The second start takes the free buffer and the third the first one, cut
  // off and started again: the two then play in step, twice as loud.
  mixer.StartEffect(sound);
  mixer.StartEffect(sound);
  EXPECT_NEAR(Peak(Mixed(mixer, CSdlMixer::MostFrames)), 2 * once, 2);
  // A fourth start cuts off the second: still two, not three, at once.
  mixer.StartEffect(sound);
  EXPECT_NEAR(Peak(Mixed(mixer, CSdlMixer::MostFrames)), 2 * once, 2);
}

}  // namespace
