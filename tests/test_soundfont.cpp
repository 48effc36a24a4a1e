// The presets a tune asks for, and the soundfont cut down to them: the cut
// must play every tune exactly as the whole soundfont does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "SdlSoundFont.h"
#include "SdlSynth.h"

namespace {

// Builds small MIDI files in memory to check which presets AddPresetsOfMidi collects from them,
// then plays the tunes of data/sound through FluidSynth with the whole font and with the cut one.
// Midi wraps raw event bytes into a file, using Be for the big-endian fields. The fixture's SetUp
// loads the tunes and passes one preset set through all of them, and font.Open later cuts the font
// by that set. Render builds a fresh synth for each call, so two renderings share no playing state
// and can be compared sample by sample.
constexpr const char* SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Most significant byte first: Be(480, 2) gives 0x01, 0xe0. The cast keeps the low 8 bits of each
// shift, so a value too wide for `bytes` loses its high part.
Bytes Be(std::uint32_t value, int bytes) {
  Bytes out;
  for (int i = bytes - 1; i >= 0; i--) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  return out;
}

// A format-1 MIDI file of the given tracks' events (delta times included).
Bytes Midi(const std::vector<Bytes>& tracks) {
  Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  for (const Bytes& part : {Be(static_cast<std::uint32_t>(tracks.size()), 2), Be(480, 2)}) {
    file.insert(file.end(), part.begin(), part.end());
  }
  for (const Bytes& events : tracks) {
    // The end-of-track event goes in before the length is taken, because a track chunk's length
    // covers it.
    Bytes track = events;
    track.insert(track.end(), {0, 0xff, 0x2f, 0});  // end of track
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    const Bytes length = Be(static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), length.begin(), length.end());
    file.insert(file.end(), track.begin(), track.end());
  }
  return file;
}

struct PresetCase {
  const char* what;
  std::vector<Bytes> tracks;
  std::set<SPreset> presets;
};

TEST(PresetsOfMidi, EveryPresetANoteMaySoundWith) {
  // Each event starts with its delta time, and the low half of a status byte is the channel. At
  // the same tick a program change in another track may come before or after the note, so both
  // programs are expected. The delta 0x83 0x60 is 3 * 128 + 96 = 480 ticks, late enough that only
  // 48 remains.
  const PresetCase cases[] = {
      {"program, then a note, in one track", {{0, 0xc1, 48, 0, 0x91, 60, 100}}, {{0, 48}}},
      {"note of a track that set no program, beside another's program change",
       {{0, 0xc1, 48}, {0, 0x91, 60, 100}},
       {{0, 0}, {0, 48}}},
      {"note of such a track long after the program change",
       {{0, 0xc1, 48}, {0x83, 0x60, 0x91, 60, 100}},
       {{0, 48}}},
      {"a program change without notes", {{0, 0xc2, 30}}, {}},
      {"drums", {{0, 0x99, 36, 100}}, {{DrumBank, 0}}},
      {"a bank select", {{0, 0xb1, 0, 8, 0, 0xc1, 5, 0, 0x91, 60, 1}}, {{0, 5}, {8, 5}}},
      {"running status, and a note-on of velocity 0",
       {{0, 0xc1, 9, 0, 0x91, 60, 0, 0, 62, 9}},
       {{0, 9}}},
  };
  for (const PresetCase& c : cases) {
    std::set<SPreset> presets;
    std::string error;
    EXPECT_TRUE(AddPresetsOfMidi(Midi(c.tracks), presets, error)) << c.what << ": " << error;
    EXPECT_EQ(presets, c.presets) << c.what;
  }
}

TEST(PresetsOfMidi, MalformedFilesAreRefused) {
  Bytes cut = Midi({{0, 0xc1, 48, 0, 0x91, 60, 100}});
  // Six bytes take away the end-of-track event and the note's key and velocity, while the chunk's
  // length still counts them.
  cut.resize(cut.size() - 6);
  // In order: no MIDI header, a track shorter than its length says, a note-on without its
  // velocity, and a meta event whose length of 50 runs past the track.
  const Bytes cases[] = {Bytes{'R', 'I', 'F', 'F'}, cut, Midi({{0, 0x91, 60}}),
                         Midi({{0, 0xff, 0x03, 50}})};
  for (const Bytes& midi : cases) {
    std::set<SPreset> presets;
    std::string error;
    EXPECT_FALSE(AddPresetsOfMidi(midi, presets, error));
    EXPECT_FALSE(error.empty());
  }
}

class TrimmedSoundFont : public testing::Test {
 protected:
  void SetUp() override {
    const char* error = nullptr;
    if (!std::filesystem::exists(SoundFont)) GTEST_SKIP() << "no " << SoundFont;
    if (!Fluid.Load(error)) GTEST_SKIP() << error;
    // A null function silences FluidSynth's messages of this one level; errors are still reported.
    Fluid.SetLogFunction(FLUID_WARN, nullptr, nullptr);
    // The path is relative, so the tests must run from the directory that holds data/sound;
    // elsewhere the iterator throws.
    for (const auto& entry : std::filesystem::directory_iterator("data/sound")) {
      if (entry.path().extension() != ".mid") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      Tunes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      std::string why;
      ASSERT_TRUE(AddPresetsOfMidi(Tunes.back(), Presets, why)) << entry.path() << ": " << why;
    }
    ASSERT_FALSE(Tunes.empty());
  }

  // Up to `frames` frames of a tune, both channels, and the most voices that
  // sounded at once; with the cut-down font if there is one.
  std::vector<float> Render(const Bytes& tune, const CTrimmedSoundFont* font, std::size_t frames,
                            int& voices) {
    fluid_settings_t* settings = Fluid.NewSettings();
    Fluid.SetNum(settings, "synth.sample-rate", 44100);
    fluid_synth_t* synth = Fluid.NewSynth(settings);
    const int id = font != nullptr ? LoadTrimmedSoundFont(Fluid, settings, synth, *font)
                                   : Fluid.LoadSoundFont(synth, SoundFont, 1);
    // An ASSERT cannot stand here, since it returns without a value and Render returns the
    // samples.
    EXPECT_NE(id, FLUID_FAILED);
    fluid_player_t* player = Fluid.NewPlayer(synth);
    Fluid.AddMidi(player, tune.data(), tune.size());
    Fluid.Play(player);
    std::vector<float> out;
    std::vector<float> left(1024);
    std::vector<float> right(1024);
    voices = 0;
    // `out` holds both channels, hence twice the frames. Whole blocks are added, so 882000 frames
    // become 862 blocks or 882688 frames. A limit of SIZE_MAX / 4 still doubles without overflow
    // and leaves the end to the player.
    while (out.size() < 2 * frames && Fluid.PlayerStatus(player) == FLUID_PLAYER_PLAYING) {
      Fluid.WriteFloat(synth, 1024, left.data(), 0, 1, right.data(), 0, 1);
      // The channels follow each other in blocks of 1024 rather than interleaved, which is enough
      // for comparing two renderings made the same way.
      out.insert(out.end(), left.begin(), left.end());
      out.insert(out.end(), right.begin(), right.end());
      voices = std::max(voices, Fluid.ActiveVoices(synth));
    }
    // The player uses the synth and the synth its settings, so they are deleted in the reverse
    // order of their making.
    Fluid.DeletePlayer(player);
    Fluid.DeleteSynth(synth);
    Fluid.DeleteSettings(settings);
    return out;
  }

  SFluidSynth Fluid;
  std::vector<Bytes> Tunes;
  std::set<SPreset> Presets;
};

TEST_F(TrimmedSoundFont, PlaysEveryTuneAsTheWholeFontDoesWithinThePolyphony) {
  CTrimmedSoundFont font;
  std::string error;
  ASSERT_TRUE(font.Open(SoundFont, Presets, error)) << error;
  EXPECT_LT(font.Size(), std::filesystem::file_size(SoundFont) / 2);
  constexpr std::size_t Compared = 44100 * 20;
  for (const Bytes& tune : Tunes) {
    int wholeVoices = 0;
    int trimmedVoices = 0;
    const std::vector<float> whole = Render(tune, nullptr, Compared, wholeVoices);
    // The whole tune, for the busiest moment's voices.
    std::vector<float> trimmed = Render(tune, &font, SIZE_MAX / 4, trimmedVoices);
    // The trimmed rendering runs to the tune's end, so it is cut back to the stretch the whole
    // font played. The min keeps resize from padding a shorter one with zeros. The samples must
    // then match exactly, without a tolerance.
    trimmed.resize(std::min(trimmed.size(), whole.size()));
    EXPECT_EQ(trimmed, whole);
    EXPECT_LE(trimmedVoices, SynthPolyphony);
  }
}

TEST_F(TrimmedSoundFont, DamagedFontsAreRefused) {
  const std::string cut = testing::TempDir() + "cut.sf2";
  {
    std::ifstream in(SoundFont, std::ios::binary);
    std::vector<char> half(std::filesystem::file_size(SoundFont) / 2);
    in.read(half.data(), static_cast<std::streamsize>(half.size()));
    // The unnamed stream closes at the end of this statement, so the file is fully written before
    // Open reads it.
    std::ofstream(cut, std::ios::binary)
        .write(half.data(), static_cast<std::streamsize>(half.size()));
  }
  for (const std::string& path :
       {cut, std::string("data/sound/entenka.mid"), std::string("no-such.sf2")}) {
    CTrimmedSoundFont font;
    std::string error;
    EXPECT_FALSE(font.Open(path.c_str(), Presets, error)) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
  std::filesystem::remove(cut);
}

}  // namespace
