#include "SdlSynth.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// The synthesiser's own gain. SDL_mixer gave it 1.2 x volume / 128, and the
// game ran its music at a third of full volume: the tunes' levels and the
// voices' fade-out thresholds are what they were with 0.39375. Any further
// music level is the mixer's (CSdlAudio).
constexpr float SynthGain = 42 * 1.2f / 128;
// The name the cut-down soundfont is loaded under; only the loader below
// knows it.
constexpr const char* TrimmedFontName = "verkuolin:trimmed-soundfont";

Bytes ReadFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  if (!ok) return {};
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ok = !in.bad();
  return bytes;
}

// FluidSynth reads the cut-down soundfont through these; the loading thread
// names it just before it calls fluid_synth_sfload.
thread_local const CTrimmedSoundFont* LoadingFont = nullptr;

struct SReader {
  const CTrimmedSoundFont* font;
  std::size_t at;
};

void* OpenFont(const char* name) {
  if (LoadingFont == nullptr || std::strcmp(name, TrimmedFontName) != 0) return nullptr;
  return new SReader{LoadingFont, 0};
}

int ReadFont(void* buffer, fluid_long_long_t count, void* handle) {
  auto* reader = static_cast<SReader*>(handle);
  if (count < 0 || !reader->font->Read(reader->at, buffer, static_cast<std::size_t>(count))) {
    return FLUID_FAILED;
  }
  reader->at += static_cast<std::size_t>(count);
  return FLUID_OK;
}

int SeekFont(void* handle, fluid_long_long_t offset, int origin) {
  auto* reader = static_cast<SReader*>(handle);
  const auto size = static_cast<fluid_long_long_t>(reader->font->Size());
  fluid_long_long_t to = offset;
  if (origin == SEEK_CUR) to += static_cast<fluid_long_long_t>(reader->at);
  if (origin == SEEK_END) to += size;
  if (to < 0 || to > size) return FLUID_FAILED;
  reader->at = static_cast<std::size_t>(to);
  return FLUID_OK;
}

fluid_long_long_t TellFont(void* handle) {
  return static_cast<fluid_long_long_t>(static_cast<SReader*>(handle)->at);
}

int CloseFont(void* handle) {
  delete static_cast<SReader*>(handle);
  return FLUID_OK;
}

// FluidSynth's errors, in the game's words; its warnings and notes stay quiet.
void LogFluidError(int /*level*/, const char* message, void* /*data*/) {
  std::fprintf(stderr, "music: FluidSynth: %s\n", message);
}

}  // namespace

int LoadTrimmedSoundFont(const SFluidSynth& fluid, fluid_settings_t* settings, fluid_synth_t* synth,
                         const CTrimmedSoundFont& font) {
  fluid_sfloader_t* loader = fluid.NewSoundFontLoader(settings);
  if (loader == nullptr) return FLUID_FAILED;
  fluid.SetLoaderCallbacks(loader, OpenFont, ReadFont, SeekFont, TellFont, CloseFont);
  // The synthesiser owns the loader from here on.
  fluid.AddSoundFontLoader(synth, loader);
  LoadingFont = &font;
  const int id = fluid.LoadSoundFont(synth, TrimmedFontName, 1);
  LoadingFont = nullptr;
  return id;
}

bool CSdlSynth::Open(const char* soundFontPath, const std::vector<std::string>& tunePaths,
                     int sampleRate) {
  const char* error = nullptr;
  if (!Fluid.Load(error)) {
    std::fprintf(stderr, "music: cannot load FluidSynth (%s); no music\n", error);
    return false;
  }
  Fluid.SetLogFunction(FLUID_PANIC, LogFluidError, nullptr);
  Fluid.SetLogFunction(FLUID_ERR, LogFluidError, nullptr);
  for (const int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
    Fluid.SetLogFunction(level, nullptr, nullptr);
  }

  std::set<SPreset> presets;
  for (const std::string& path : tunePaths) {
    bool ok = false;
    Bytes midi = ReadFile(path, ok);
    std::string why = "cannot read it";
    SMidiTiming timing;
    if (ok && AddPresetsOfMidi(midi, presets, why) && ReadMidiTiming(midi, timing, why)) {
      Tunes.push_back(Tune{path, std::move(midi), std::move(timing)});
    } else {
      std::fprintf(stderr, "music: cannot open %s (%s)\n", path.c_str(), why.c_str());
    }
  }
  CTrimmedSoundFont font;
  std::string why;
  if (!font.Open(soundFontPath, presets, why)) {
    std::fprintf(stderr, "music: cannot use the soundfont %s (%s); no music\n", soundFontPath,
                 why.c_str());
    return false;
  }

  // FluidSynth plays through SDL's device here, not a driver of its own: with
  // none registered, making its settings no longer reads ALSA's configuration
  // and the like (a quarter of a megabyte).
  const char* noDrivers[] = {nullptr};
  Fluid.RegisterAudioDrivers(noDrivers);
  Settings = Fluid.NewSettings();
  Fluid.SetNum(Settings, "synth.sample-rate", sampleRate);
  Fluid.SetInt(Settings, "synth.polyphony", SynthPolyphony);
  // Only the audio thread calls the synthesiser once it runs.
  Fluid.SetInt(Settings, "synth.threadsafe-api", 0);
  // Locking the samples in memory needs a privilege a game doesn't have.
  Fluid.SetInt(Settings, "synth.lock-memory", 0);
  Synth = Fluid.NewSynth(Settings);
  if (Synth == nullptr) {
    std::fprintf(stderr, "music: FluidSynth cannot make a synthesiser; no music\n");
    Close();
    return false;
  }
  if (LoadTrimmedSoundFont(Fluid, Settings, Synth, font) == FLUID_FAILED) {
    std::fprintf(stderr, "music: FluidSynth cannot load the soundfont %s; no music\n",
                 soundFontPath);
    Close();
    return false;
  }
  Fluid.SetGain(Synth, SynthGain);
  return true;
}

void CSdlSynth::Close() {
  if (Player != nullptr) Fluid.DeletePlayer(Player);
  Player = nullptr;
  Playing = false;
  if (Synth != nullptr) Fluid.DeleteSynth(Synth);
  Synth = nullptr;
  if (Settings != nullptr) Fluid.DeleteSettings(Settings);
  Settings = nullptr;
  Tunes.clear();
}

int CSdlSynth::TuneOf(const std::string& path) const {
  const auto found =
      std::find_if(Tunes.begin(), Tunes.end(), [&](const Tune& tune) { return tune.path == path; });
  return found == Tunes.end() ? -1 : static_cast<int>(found - Tunes.begin());
}

void CSdlSynth::Start(int tune, int fromMilliseconds) {
  if (Player != nullptr) Fluid.DeletePlayer(Player);
  Player = nullptr;
  Playing = false;
  if (Synth == nullptr) return;
  // Each tune starts on a synthesiser as it was made, as each had one of its
  // own under SDL_mixer: the voices of the last one, every channel's program
  // and controllers, and the effects' lines reset, and the chorus's
  // modulators back at their start (setting its speed restarts them).
  Fluid.SystemReset(Synth);
  double speed = 0;
  if (Fluid.GetChorusSpeed(Synth, -1, &speed) == FLUID_OK) Fluid.SetChorusSpeed(Synth, -1, speed);
  if (tune < 0 || tune >= static_cast<int>(Tunes.size())) return;
  Player = Fluid.NewPlayer(Synth);
  const Tune& chosen = Tunes[static_cast<std::size_t>(tune)];
  if (Player == nullptr ||
      Fluid.AddMidi(Player, chosen.midi.data(), chosen.midi.size()) != FLUID_OK ||
      Fluid.Play(Player) != FLUID_OK) {
    return;
  }
  if (fromMilliseconds > 0) {
    // The player goes through the events before that tick without their
    // notes, so programs, controllers and tempo stand as they would there.
    const std::uint64_t tick = chosen.timing.TickAt(fromMilliseconds);
    if (tick >= chosen.timing.LastTick || Fluid.Seek(Player, static_cast<int>(tick)) != FLUID_OK) {
      return;
    }
  }
  Playing = true;
}

bool CSdlSynth::Render(float* left, float* right, int frames) {
  if (!Playing) return false;
  Fluid.WriteFloat(Synth, frames, left, 0, 1, right, 0, 1);
  // A tune that has ended goes quiet at once, release tails and all, as it
  // did under SDL_mixer.
  if (Fluid.PlayerStatus(Player) != FLUID_PLAYER_PLAYING) Playing = false;
  return true;
}
