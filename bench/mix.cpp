// shtmix: the sound of a whole scripted game, mixed offline by the game's own
// mixer (CSdlMixer: the same effects, synthesiser, levels and limiter as the
// real game's audio thread), and measured. The game is replayed headless with
// bench/whole_game.input; each pass lasts 16 ms, as the frame pacing holds it,
// and the effects and tunes it starts begin at its start. The mix is rendered
// once whole and once for each part alone (the music, the effects), and the
// report gives:
//   - the mix's peak in dBFS and its clipped samples (at full scale);
//   - for every effect played, how loud it is against the music around it:
//     its loudest momentary loudness (400 ms, ITU-R BS.1770 K-weighting) in
//     the effects alone, against the music alone over the 3 s centred on its
//     start; the effect is at least as loud as the music where this is >= 0.
// With OUT_PREFIX the three renderings are written as 16-bit WAV files too;
// MUSIC and EFFECTS set the mixer's two gains (1: as the game is mixed).
//   shtmix PASSES [OUT_PREFIX|-] [MUSIC EFFECTS]   (in the source tree: data/ and bench/)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchWorld.h"
#include "SdlMixer.h"

namespace {

constexpr int PassMilliseconds = 16;

// The game's sounds as it loads them, with their play buffers; everything
// else goes to the headless backend.
class CSoundNotes final : public CForwardingBackend {
 public:
  explicit CSoundNotes(CHeadlessPlatform& headless) : CForwardingBackend(headless) {}
  struct SSound {
    std::string path;
    int buffers;
  };
  std::vector<SSound> Sounds;

  int LoadSoundFile(const char* path, int buffers) override {
    const int sound = Inner.LoadSoundFile(path, buffers);
    if (sound >= 0) Sounds.resize(static_cast<std::size_t>(sound) + 1, SSound{path, buffers});
    return sound;
  }
};

void PutLittle(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; i++) out.put(static_cast<char>(value >> (8 * i)));
}

void WriteWave(const std::string& path, const std::vector<Sint16>& samples) {
  std::ofstream out(path, std::ios::binary);
  const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(Sint16));
  out.write("RIFF", 4);
  PutLittle(out, 36 + bytes, 4);
  out.write("WAVEfmt ", 8);
  PutLittle(out, 16, 4);
  PutLittle(out, 1, 2);  // PCM
  PutLittle(out, 2, 2);
  PutLittle(out, CSdlMixer::Rate, 4);
  PutLittle(out, CSdlMixer::Rate * 4, 4);
  PutLittle(out, 4, 2);
  PutLittle(out, 16, 2);
  out.write("data", 4);
  PutLittle(out, bytes, 4);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(bytes));
}

struct SPlayed {
  std::size_t at;  // frames from the start
  std::string path;
};

// The whole game at the given part gains; the effects started go to `played`
// when it is not null.
std::vector<Sint16> Render(int passes, const std::vector<CSoundNotes::SSound>& sounds,
                           float musicGain, float effectsGain, std::vector<SPlayed>* played) {
  CSdlMixer mixer;
  for (const CSoundNotes::SSound& sound : sounds) mixer.AddSound(sound.path, sound.buffers);
  mixer.DecodeSounds();
  if (!mixer.OpenMusic()) std::exit(1);
  mixer.SetMusicGain(musicGain);
  mixer.SetEffectsGain(effectsGain);
  CHeadlessPlatform headless;
  SetPlatformBackend(&headless);
  NewGame();
  const CInputScript& script = WholeGameScript();
  std::vector<Sint16> out;
  std::size_t written = 0;
  for (int pass = 0; pass < passes; pass++) {
    RunPass(headless, script, pass);
    for (const SPlatformEvent& event : headless.Events()) {
      if (event.Op == SPlatformEvent::Sound) {
        // The record names the file; the mixer knows the effect by its handle.
        const std::string& path = headless.ResourcePath(event.Resource);
        for (std::size_t sound = 0; sound < sounds.size(); sound++) {
          if (sounds[sound].path == path) mixer.StartEffect(static_cast<int>(sound));
        }
        if (played != nullptr) played->push_back(SPlayed{written, path});
      } else if (event.Op == SPlatformEvent::Music) {
        mixer.StartTune(mixer.Music().TuneOf(event.String));
      } else if (event.Op == SPlatformEvent::MusicStop) {
        mixer.StartTune(-1);
      }
    }
    const std::size_t end =
        static_cast<std::size_t>(pass + 1) * PassMilliseconds * CSdlMixer::Rate / 1000;
    out.resize(2 * end);
    while (written < end) {
      const int frames =
          static_cast<int>(std::min<std::size_t>(end - written, CSdlMixer::MostFrames));
      mixer.Mix(out.data() + 2 * written, frames);
      written += static_cast<std::size_t>(frames);
    }
  }
  DeleteGame();
  SetPlatformBackend(nullptr);
  mixer.Close();
  return out;
}

// Running sums of the K-weighted signal's square (both channels), from which
// the loudness of any stretch follows at once.
class CLoudness {
 public:
  explicit CLoudness(const std::vector<Sint16>& samples) {
    const std::size_t frames = samples.size() / 2;
    Sums.resize(frames + 1, 0.0);
    SKFilter left;
    SKFilter right;
    for (std::size_t i = 0; i < frames; i++) {
      const double l = left.Next(samples[2 * i] / 32768.0);
      const double r = right.Next(samples[2 * i + 1] / 32768.0);
      Sums[i + 1] = Sums[i] + l * l + r * r;
    }
  }

  // BS.1770 loudness (LKFS) of frames [from, to), clipped to the recording;
  // -inf for silence.
  double Of(std::ptrdiff_t from, std::ptrdiff_t to) const {
    const auto last = static_cast<std::ptrdiff_t>(Sums.size()) - 1;
    from = std::clamp<std::ptrdiff_t>(from, 0, last);
    to = std::clamp<std::ptrdiff_t>(to, from, last);
    if (to == from) return -INFINITY;
    const double meanSquare =
        (Sums[static_cast<std::size_t>(to)] - Sums[static_cast<std::size_t>(from)]) /
        static_cast<double>(to - from);
    return meanSquare > 0 ? -0.691 + 10 * std::log10(meanSquare) : -INFINITY;
  }

 private:
  // The K-weighting of BS.1770 at 44.1 kHz: a high shelf (+4 dB above about
  // 1.7 kHz) and a high pass (38 Hz), from the standard's analogue design.
  struct SKFilter {
    double b[2][3];
    double a[2][3];
    double x[2][2] = {};
    double y[2][2] = {};

    SKFilter() {
      const double pi = 3.14159265358979323846;
      const double rate = CSdlMixer::Rate;
      double k = std::tan(pi * 1681.974450955533 / rate);
      const double q1 = 0.7071752369554196;
      const double vh = std::pow(10.0, 3.999843853973347 / 20);
      const double vb = std::pow(vh, 0.4996667741545416);
      double a0 = 1 + k / q1 + k * k;
      Set(0, (vh + vb * k / q1 + k * k) / a0, 2 * (k * k - vh) / a0,
          (vh - vb * k / q1 + k * k) / a0, 2 * (k * k - 1) / a0, (1 - k / q1 + k * k) / a0);
      k = std::tan(pi * 38.13547087602444 / rate);
      const double q2 = 0.5003270373238773;
      a0 = 1 + k / q2 + k * k;
      Set(1, 1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q2 + k * k) / a0);
    }
    void Set(int stage, double b0, double b1, double b2, double a1, double a2) {
      b[stage][0] = b0;
      b[stage][1] = b1;
      b[stage][2] = b2;
      a[stage][1] = a1;
      a[stage][2] = a2;
    }
    double Next(double in) {
      for (int s = 0; s < 2; s++) {
        const double out = b[s][0] * in + b[s][1] * x[s][0] + b[s][2] * x[s][1] -
                           a[s][1] * y[s][0] - a[s][2] * y[s][1];
        x[s][1] = x[s][0];
        x[s][0] = in;
        y[s][1] = y[s][0];
        y[s][0] = out;
        in = out;
      }
      return in;
    }
  };

  std::vector<double> Sums;
};

double PeakDbfs(const std::vector<Sint16>& samples, long& clipped) {
  int peak = 0;
  clipped = 0;
  for (const Sint16 sample : samples) {
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
    if (sample == 32767 || sample == -32768) clipped++;
  }
  return peak > 0 ? 20 * std::log10(peak / 32768.0) : -INFINITY;
}

constexpr std::ptrdiff_t Momentary = CSdlMixer::Rate * 400 / 1000;  // frames
constexpr std::ptrdiff_t Hop = CSdlMixer::Rate * 10 / 1000;
constexpr std::ptrdiff_t Around = CSdlMixer::Rate * 3 / 2;  // before and after the start

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s PASSES [OUT_PREFIX|-] [MUSIC EFFECTS]\n", argv[0]);
    return 2;
  }
  const int passes = std::atoi(argv[1]);
  const float musicGain = argc == 5 ? std::strtof(argv[3], nullptr) : 1;
  const float effectsGain = argc == 5 ? std::strtof(argv[4], nullptr) : 1;
  CHeadlessPlatform headless;
  CSoundNotes notes(headless);
  SetPlatformBackend(&notes);
  NewGame();
  DeleteGame();
  SetPlatformBackend(nullptr);
  std::vector<SPlayed> played;
  const std::vector<Sint16> mix = Render(passes, notes.Sounds, musicGain, effectsGain, &played);
  const std::vector<Sint16> music = Render(passes, notes.Sounds, musicGain, 0, nullptr);
  const std::vector<Sint16> effects = Render(passes, notes.Sounds, 0, effectsGain, nullptr);
  if (argc >= 3 && std::string(argv[2]) != "-") {
    const std::string prefix = argv[2];
    WriteWave(prefix + ".mix.wav", mix);
    WriteWave(prefix + ".music.wav", music);
    WriteWave(prefix + ".effects.wav", effects);
  }

  long clipped = 0;
  const double mixPeak = PeakDbfs(mix, clipped);
  long unused = 0;
  std::printf(
      "%d passes, %.1f s: mix peak %.2f dBFS, %ld clipped samples;"
      " music alone peak %.2f dBFS, effects alone peak %.2f dBFS\n",
      passes, static_cast<double>(mix.size() / 2) / CSdlMixer::Rate, mixPeak, clipped,
      PeakDbfs(music, unused), PeakDbfs(effects, unused));
  // Where the parts, summed, would pass the limiter's ceiling (-1 dBFS), the
  // limiter turns the mix down: how often, and how far.
  long limited = 0;
  double deepest = 0;
  for (std::size_t i = 0; i < mix.size(); i++) {
    const double sum = std::abs(static_cast<double>(music[i]) + effects[i]);
    if (sum > 0.891 * 32768) {
      limited++;
      deepest = std::max(deepest, 20 * std::log10(sum / (0.891 * 32768)));
    }
  }
  std::printf(
      "the parts summed pass -1 dBFS in %ld samples (%.3f %% of the game), by %.1f dB at"
      " most\n",
      limited, 100.0 * static_cast<double>(limited) / static_cast<double>(mix.size()), deepest);
  const CLoudness musicLoudness(music);
  const CLoudness effectsLoudness(effects);
  std::map<std::string, std::vector<double>> margins;
  for (const SPlayed& effect : played) {
    const auto start = static_cast<std::ptrdiff_t>(effect.at);
    double loudest = -INFINITY;
    // Windows starting over the effect's first second, where the loudest part
    // of every effect of the game lies.
    for (std::ptrdiff_t at = start; at < start + CSdlMixer::Rate; at += Hop) {
      loudest = std::max(loudest, effectsLoudness.Of(at, at + Momentary));
    }
    const double around = musicLoudness.Of(start - Around, start + Around);
    margins[effect.path].push_back(loudest - around);
  }
  std::printf("effect against the music around it (dB; >= 0: at least as loud):\n");
  for (auto& [path, values] : margins) {
    std::sort(values.begin(), values.end());
    const long below = std::count_if(values.begin(), values.end(), [](double v) { return v < 0; });
    std::printf(
        "  %-24s %3zu played: lowest %+6.1f, median %+6.1f, highest %+6.1f; %ld below"
        " the music\n",
        path.c_str(), values.size(), values.front(), values[values.size() / 2], values.back(),
        below);
  }
  return 0;
}
