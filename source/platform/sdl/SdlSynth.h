// The music: one FluidSynth synthesiser for every tune, its soundfont cut down
// to the presets the tunes play, and the tunes held in memory, so that
// starting one takes well under a millisecond on the audio thread.
#pragma once

#include <string>
#include <vector>

#include "SdlFluidSynth.h"
#include "SdlSoundFont.h"

// Voices sounding at once, release tails included: the busiest tune needs 135
// (entenka, over the whole tune), so none is ever stolen; a voice costs about
// 10 KB.
constexpr int SynthPolyphony = 144;

// Loads a cut-down soundfont into a synthesiser: FluidSynth's id for it, or
// FLUID_FAILED.
int LoadTrimmedSoundFont(const SFluidSynth& fluid, fluid_settings_t* settings, fluid_synth_t* synth,
                         const CTrimmedSoundFont& font);

class CSdlSynth {
 public:
  CSdlSynth() = default;
  CSdlSynth(const CSdlSynth&) = delete;
  CSdlSynth& operator=(const CSdlSynth&) = delete;
  ~CSdlSynth() { Close(); }

  // Loads FluidSynth, reads the tunes and makes the synthesiser; off the frame
  // loop's thread, before the audio thread renders. False, with a message,
  // leaves the game without music; a damaged tune is reported and skipped.
  bool Open(const char* soundFontPath, const std::vector<std::string>& tunePaths, int sampleRate);
  // Once the audio thread has stopped.
  void Close();

  // The tune of that normalised path, or -1 for one that cannot be played.
  int TuneOf(const std::string& path) const;

  // The audio thread's: starts a tune (-1: none) from that many milliseconds
  // in, its programs and controllers as they stand there; nothing plays when
  // it has ended by then.
  void Start(int tune, int fromMilliseconds = 0);
  // The audio thread's: writes the next `frames` of music to the two
  // channels; false, leaving them alone, while no tune is playing.
  bool Render(float* left, float* right, int frames);

 private:
  struct Tune {
    std::string path;
    Bytes midi;
    SMidiTiming timing;
  };

  SFluidSynth Fluid;
  fluid_settings_t* Settings = nullptr;
  fluid_synth_t* Synth = nullptr;
  fluid_player_t* Player = nullptr;
  bool Playing = false;
  std::vector<Tune> Tunes;
};
