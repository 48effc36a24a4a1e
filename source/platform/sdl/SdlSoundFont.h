// What the tunes need of the soundfont, and a soundfont cut down to it. The
// General MIDI soundfont holds 137 presets; our three tunes play fourteen of
// them. FluidSynth keeps a 2 KB table for every zone of every instrument it
// loads (2,064 zones, 5.6 MB) besides the samples, so the synthesiser gets a
// copy with only the presets the tunes use, their instruments and samples.
// No SDL here: this is byte work on the two file formats.
#pragma once

#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A preset as a MIDI channel selects it. Bank 128 is the drum channel's.
struct SPreset {
  int bank;
  int program;
  auto operator<=>(const SPreset&) const = default;
};

constexpr int DrumBank = 128;

// Adds to `presets` every preset a Standard MIDI File's notes may sound with,
// counting bank selects, program changes and a channel's starting program
// generously (a preset too many costs memory; one too few, a silent part).
// False, with the reason in `error`, if the file is not a well-formed SMF.
bool AddPresetsOfMidi(const Bytes& midi, std::set<SPreset>& presets, std::string& error);

// A SoundFont 2 file holding only the presets of `wanted` (or those FluidSynth
// would fall back on where the font lacks one), their instruments and samples,
// every index and sample position renumbered. Empty, with the reason in
// `error`, if the font is malformed.
Bytes TrimSoundFont(const Bytes& font, const std::set<SPreset>& wanted, std::string& error);
