// What the tunes need of the soundfont, and a soundfont cut down to it. The
// General MIDI soundfont holds 137 presets; our three tunes play thirteen of
// them. FluidSynth keeps a 2 KB table for every zone of every instrument it
// loads (2,064 zones, 5.6 MB) besides the samples, so the synthesiser is given
// a copy with only the presets the tunes use, their instruments and samples.
// No SDL here: this is byte work on the two file formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A preset as a MIDI channel selects it. Bank 128 is the drum channel's.
struct SPreset {
  int bank;
  int program;
  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy misreads the defaulted comparison
  auto operator<=>(const SPreset&) const = default;
};

constexpr int DrumBank = 128;

// Adds to `presets` every preset a Standard MIDI File's notes may sound with,
// counting bank selects, program changes and a channel's starting program
// generously (a preset too many costs memory; one too few, a silent part).
// False, with the reason in `error`, if the file is not a well-formed SMF.
bool AddPresetsOfMidi(const Bytes& midi, std::set<SPreset>& presets, std::string& error);

// When a Standard MIDI File's events fall: its ticks per quarter note, its
// tempo changes and its last event, to find the tick a time in it reaches.
struct SMidiTiming {
  struct STempo {
    std::uint64_t Tick;
    std::uint32_t MicrosecondsPerQuarter;
  };
  std::uint32_t TicksPerQuarter = 0;
  std::vector<STempo> Tempos;  // in order of their ticks
  std::uint64_t LastTick = 0;

  // The tick reached `milliseconds` after the start.
  std::uint64_t TickAt(double milliseconds) const;
};

// False, with the reason in `error`, if the file is not a well-formed SMF with
// ticks per quarter note (no SMPTE time).
bool ReadMidiTiming(const Bytes& midi, SMidiTiming& timing, std::string& error);

// A SoundFont 2 file holding only the presets of `wanted` (or those FluidSynth
// falls back on where the font lacks one), their instruments and samples,
// every index and sample position renumbered. It is put together as it is
// read: its tables are kept in memory (a few kilobytes), its sample points
// read from the original file when asked for, so that nothing of the original
// is held whole.
class CTrimmedSoundFont {
 public:
  CTrimmedSoundFont() = default;
  CTrimmedSoundFont(const CTrimmedSoundFont&) = delete;
  CTrimmedSoundFont& operator=(const CTrimmedSoundFont&) = delete;
  ~CTrimmedSoundFont();

  // False, with the reason in `error`, if the font cannot be read or is
  // malformed.
  bool Open(const char* path, const std::set<SPreset>& wanted, std::string& error);
  // The trimmed file's length in bytes.
  std::size_t Size() const { return Head.size() + SampleBytes + Tail.size(); }
  // Copies `count` bytes of the trimmed file from `at`; false past its end or
  // if the original cannot be read.
  bool Read(std::size_t at, void* to, std::size_t count) const;

 private:
  // Bytes of the sample chunk's body copied from the original at `from`, or
  // zeros where the original has none.
  struct SSpan {
    std::size_t at;
    std::size_t from;
    std::size_t length;
    bool zeros;
  };
  bool ReadOriginal(std::size_t from, void* to, std::size_t count) const;

  int File = -1;
  Bytes Head;  // the RIFF header, the font's INFO list, the sample chunk's header
  std::vector<SSpan> Spans;
  std::size_t SampleBytes = 0;
  Bytes Tail;  // the preset data
};
