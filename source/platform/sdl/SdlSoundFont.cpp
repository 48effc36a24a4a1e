/*
 * Works out which SoundFont presets a set of MIDI tunes needs and offers a SoundFont 2 file cut
 * down to them, without writing one to disk. AddPresetsOfMidi gathers the presets tune by tune;
 * Open hands the set to CTrimmer, which follows presets to instruments to samples, renumbers what
 * is kept and rebuilds the tables. The new file's start and end are held in memory as Head and
 * Tail, while the sample points stay in the original file and are listed in Spans. Read joins the
 * three, so it needs a successful Open before it and the descriptor open until the destructor.
 * ReadMidiTiming and TickAt use the same track reader for another purpose, turning a time in a
 * tune into a tick.
 */
#include "SdlSoundFont.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>

namespace {

constexpr int Channels = 16;
constexpr int DrumChannel = 9;  // the tenth channel, as General MIDI and FluidSynth have it
constexpr int BankSelect = 0;   // CC 0; FluidSynth's default "gs" style reads only this one
// FluidSynth's player sends each track's events in turn every millisecond or
// so, so a note of one track may go out before another track's program change
// a few ticks earlier. A note of a track that has not set its channel's
// program, closer than this to the channel's first program change, may sound
// with the starting program.
constexpr std::uint64_t ProgramRaceTicks = 480;
constexpr std::uint32_t DefaultTempo = 500000;  // microseconds a quarter note: 120 beats a minute
constexpr unsigned TempoMeta = 0x51;
constexpr std::uint32_t SmpteDivision = 0x8000;  // the division's top bit: SMPTE frames, not ticks

// Most significant byte first, as MIDI files store numbers: 07 A1 20 gives 500000. The caller
// makes sure that `bytes` bytes are there.
std::uint32_t Big(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; i++) value = (value << 8) | p[i];
  return value;
}

// ------------------------------------------------------------------- MIDI ---

struct SChannelUse {
  // Set by a note-on with a velocity above zero; a channel without one needs no preset.
  bool notes = false;
  // The earliest program change in the whole file, whichever track it is in; UINT64_MAX while
  // there is none.
  std::uint64_t firstProgram = UINT64_MAX;       // ticks
  std::uint64_t firstUnprogrammed = UINT64_MAX;  // ticks of the first note of a track
                                                 // that had not set the program
  std::set<int> programs;
  // Starts with bank 0, where a channel is before any bank select. `programs` starts empty
  // instead, because AddPresetsOfMidi decides whether the starting program can be heard.
  std::set<int> banks{0};
};

// A cursor over the bytes of one track. Every read is checked against End first, so a damaged
// length makes the track fail rather than run into the next one.
class CMidiReader {
 public:
  CMidiReader(const unsigned char* begin, const unsigned char* end) : At(begin), End(end) {}

  // Every channel's notes and programs into `use`, and the track's tempo
  // changes and last tick into `timing` when given.
  bool Track(std::array<SChannelUse, Channels>& use, SMidiTiming* timing = nullptr) {
    // Time since the start of the track. Each track counts from zero, so these values can be
    // compared between tracks.
    std::uint64_t ticks = 0;
    unsigned status = 0;
    // Kept for this track alone: a program set by another track does not count here, since the
    // player may send that track's events later than this one's notes.
    std::array<bool, Channels> programmed{};
    while (At < End) {
      std::uint32_t delta = 0;
      if (!Number(delta)) return false;
      ticks += delta;
      if (At >= End) return false;
      // Running status: a byte below 0x80 here is already the event's data, and the last status
      // still holds. After 90 3C 40, a delta followed by 3E 40 is another note-on for channel 0.
      if ((*At & 0x80) != 0) status = *At++;
      // Taken before the event is looked at, so the end-of-track event and any silence before it
      // count towards the length too.
      if (timing != nullptr) timing->LastTick = std::max(timing->LastTick, ticks);
      if (status == 0xff) {
        if (At >= End) return false;
        const unsigned type = *At++;
        // Points at the length byte, and Skip moves At past the contents. A tempo event's 03 07 A1
        // 20 therefore makes At - body 4, with the three tempo bytes from body + 1.
        const unsigned char* body = At;
        if (!Skip()) return false;
        if (timing != nullptr && type == TempoMeta && At - body >= 4 && body[0] == 3) {
          timing->Tempos.push_back({ticks, Big(body + 1, 3)});
        }
        continue;
      }
      if (status == 0xf0 || status == 0xf7) {
        if (!Skip()) return false;
        // A system exclusive event ends running status; a data byte straight after it then fails
        // the range check below.
        status = 0;
        continue;
      }
      // Also refuses a track that begins with a data byte, as status is still 0 then.
      if (status < 0x80 || status > 0xef) return false;
      const unsigned kind = status & 0xf0;
      const unsigned channel = status & 0x0f;
      SChannelUse& used = use[channel];
      // Program change and channel pressure carry one data byte, the other channel messages two.
      const int length = kind == 0xc0 || kind == 0xd0 ? 1 : 2;
      // Data bytes must have their top bit clear, which also keeps the programs and banks
      // collected below within 0 to 127.
      if (End - At < length || (At[0] & 0x80) != 0 || (length == 2 && (At[1] & 0x80) != 0)) {
        return false;
      }
      // A note-on with velocity 0 is a note-off and sounds nothing.
      if (kind == 0x90 && At[1] != 0) {
        used.notes = true;
        // The minimum, because tracks are read one after another and a later one may have an
        // earlier note.
        if (!programmed[channel]) used.firstUnprogrammed = std::min(used.firstUnprogrammed, ticks);
      } else if (kind == 0xc0) {
        used.programs.insert(At[0]);
        used.firstProgram = std::min(used.firstProgram, ticks);
        programmed[channel] = true;
      } else if (kind == 0xb0 && At[0] == BankSelect) {
        used.banks.insert(At[1]);
      }
      At += length;
    }
    return true;
  }

 private:
  // A MIDI variable-length number: seven bits a byte, the top bit set on all but the last. 81 48
  // gives 1 * 128 + 72 = 200. It fails when the data ends early or a fourth byte still asks for
  // more, so the largest value is 0x0FFFFFFF.
  bool Number(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4 && At < End; i++) {
      const unsigned char byte = *At++;
      value = (value << 7) | (byte & 0x7f);
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }

  // Steps over a length and the bytes it announces. The length is compared with what is left
  // before At moves, so At never passes End.
  bool Skip() {
    std::uint32_t length = 0;
    if (!Number(length) || static_cast<std::uint64_t>(End - At) < length) return false;
    At += length;
    return true;
  }

  const unsigned char* At;
  const unsigned char* End;
};

// ------------------------------------------------------------- SoundFont ---

std::uint32_t Little(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; i--) value = (value << 8) | p[i];
  return value;
}

// Writes the lowest `bytes` bytes of the value, least significant first; higher bits are dropped.
void PutLittle(unsigned char* p, std::size_t value, int bytes) {
  for (int i = 0; i < bytes; i++) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A RIFF chunk header: the first four characters of `name`, then the size of the body without
// these eight bytes.
void AppendChunkHeader(Bytes& out, const char* name, std::size_t size) {
  unsigned char header[8];
  std::memcpy(header, name, 4);
  PutLittle(header + 4, size, 4);
  out.insert(out.end(), header, header + 8);
}

// A body of odd length gets a padding byte that its size does not count: 5 bytes of body take 14
// in the file, and the header still says 5.
void AppendChunk(Bytes& out, const char* name, const Bytes& body) {
  AppendChunkHeader(out, name, body.size());
  out.insert(out.end(), body.begin(), body.end());
  if ((body.size() & 1) != 0) out.push_back(0);
}

// The records of one table of the preset data, the last being the terminal one.
struct STable {
  // Points into the preset data given to CTrimmer and owns nothing, so it is valid only as long as
  // those bytes stay where they are.
  const unsigned char* data = nullptr;
  std::size_t width = 0;
  std::size_t count = 0;  // the terminal record included
  const unsigned char* Record(std::size_t i) const { return data + i * width; }
};

// A header table with the tables of its zones, and where a header keeps the
// index of its first zone.
struct SZones {
  const STable& headers;
  const STable& bags;
  const STable& modulators;
  const STable& generators;
  int bagField;
};

// The order matters: Tables is indexed by it throughout, with 0 to 3 for presets, 4 to 7 for
// instruments and 8 for the sample headers. It is also the order in which the tables are written.
constexpr const char* TableNames[] = {"phdr", "pbag", "pmod", "pgen", "inst",
                                      "ibag", "imod", "igen", "shdr"};
// Bytes in one record of each table, in the order of TableNames.
constexpr std::size_t TableWidths[] = {38, 4, 10, 4, 22, 4, 10, 4, 46};
constexpr int Bag = 4;
constexpr int Modulator = 10;
constexpr int Generator = 4;
constexpr int SampleHeader = 46;
// The generators whose amount is an index, into the instruments and the sample headers; these
// amounts have to be renumbered when entries are left out.
constexpr int InstrumentGenerator = 41;
constexpr int SampleGenerator = 53;
constexpr std::size_t SamplePadding = 46;  // points after every sample, zero as the format requires
constexpr unsigned LinkedSampleTypes = 2 | 4 | 8;  // right, left, linked

using Renumbering = std::map<std::size_t, std::size_t>;

// Picks the presets, instruments and samples out of the preset data and
// writes the smaller tables.
class CTrimmer {
 public:
  // Keeps references to both arguments, so both must outlive the trimmer.
  CTrimmer(const Bytes& presetData, std::string& error) : Data(presetData), Error(error) {}

  bool Read() {
    // Starts at 4 because the data begins with its list type, "pdta", before the first chunk.
    for (std::size_t at = 4; at + 8 <= Data.size();) {
      const std::size_t size = Little(Data.data() + at + 4, 4);
      // A chunk that claims more than is left ends the search; tables not found by then keep a
      // count of 0 and are reported below.
      if (size > Data.size() - at - 8) break;
      for (int i = 0; i < 9; i++) {
        if (std::memcmp(Data.data() + at, TableNames[i], 4) == 0) {
          Tables[i] = STable{Data.data() + at + 8, TableWidths[i], size / TableWidths[i]};
          // A size that is no whole number of records marks the table as malformed: 114 bytes of
          // "phdr" are 3 records, 115 are refused.
          if (size % TableWidths[i] != 0) Tables[i].count = 0;
        }
      }
      at += 8 + size + (size & 1);
    }
    // From here on every table has at least its terminal record, so the count - 1 used elsewhere
    // cannot wrap below zero.
    for (const STable& table : Tables) {
      if (table.count == 0) return Fail("a table of the preset data is missing or malformed");
    }
    return true;
  }

  // The preset data of the chosen presets; the samples to copy in `samples`.
  bool Trim(const std::set<SPreset>& wanted, Renumbering& samples, Bytes& presetData) {
    const std::set<SPreset> chosen = Chosen(wanted);
    std::vector<std::size_t> presets;
    // Leaves out the terminal record, which is no preset, and keeps the font's own order.
    for (std::size_t i = 0; i + 1 < Tables[0].count; i++) {
      if (chosen.count(PresetOf(i)) != 0) presets.push_back(i);
    }
    Renumbering instruments;
    if (!Collect(presets, PresetZones(), InstrumentGenerator, instruments, Tables[4].count - 1)) {
      return false;
    }
    std::vector<std::size_t> instrumentList;
    // A map runs in ascending order of the old index, and Number counts in that same order. The
    // n-th header CopyZones writes is therefore the one that was given number n; another order
    // would make presets play the wrong instruments.
    for (const auto& [old, unused] : instruments) instrumentList.push_back(old);
    if (!Collect(instrumentList, InstrumentZones(), SampleGenerator, samples,
                 Tables[8].count - 1)) {
      return false;
    }
    // Must come before Number, so that the partners of stereo samples get their numbers along with
    // the rest.
    AddLinkedSamples(samples);
    Number(instruments);
    Number(samples);
    Bytes tables[9];
    CopyZones(presets, PresetZones(), InstrumentGenerator, instruments, tables);
    CopyZones(instrumentList, InstrumentZones(), SampleGenerator, samples, tables + 4);
    presetData = {'p', 'd', 't', 'a'};
    // Only eight of the nine tables: the sample headers need the samples' new positions, so Open
    // appends them afterwards.
    for (int i = 0; i < 8; i++) AppendChunk(presetData, TableNames[i], tables[i]);
    return true;
  }

  const STable& SampleHeaders() const { return Tables[8]; }

 private:
  bool Fail(const char* why) {
    Error = why;
    return false;
  }

  // The last value is the byte offset of the first zone's index within a header: 24 in a preset's
  // record, 20 in an instrument's.
  SZones PresetZones() const { return SZones{Tables[0], Tables[1], Tables[2], Tables[3], 24}; }
  SZones InstrumentZones() const { return SZones{Tables[4], Tables[5], Tables[6], Tables[7], 20}; }

  SPreset PresetOf(std::size_t i) const {
    // The record holds the program at byte 20 and the bank at 22, while SPreset takes the bank
    // first.
    const unsigned char* record = Tables[0].Record(i);
    return SPreset{static_cast<int>(Little(record + 22, 2)),
                   static_cast<int>(Little(record + 20, 2))};
  }

  // The presets FluidSynth selects for `wanted`: each one the font has, or its
  // fallback (for drums the standard kit; otherwise bank 0's program, then
  // bank 0's first program), as fluid_synth_program_change picks them.
  std::set<SPreset> Chosen(const std::set<SPreset>& wanted) const {
    std::set<SPreset> present;
    for (std::size_t i = 0; i + 1 < Tables[0].count; i++) present.insert(PresetOf(i));
    std::set<SPreset> chosen;
    for (const SPreset& preset : wanted) {
      const bool drum = preset.bank == DrumBank;
      // For bank 8, program 5 this tries 8/5, then 0/5, then 0/0, and takes the first one present.
      // If the font has none of them, nothing is added for that preset.
      const SPreset tries[] = {preset, drum ? SPreset{DrumBank, 0} : SPreset{0, preset.program},
                               drum ? SPreset{DrumBank, 0} : SPreset{0, 0}};
      for (const SPreset& option : tries) {
        if (present.count(option) != 0) {
          chosen.insert(option);
          break;
        }
      }
    }
    return chosen;
  }

  // The entries `generator` points at from the zones of the chosen headers;
  // every index on the way is checked.
  bool Collect(const std::vector<std::size_t>& headers, const SZones& zones, int generator,
               Renumbering& found, std::size_t limit) {
    for (const std::size_t header : headers) {
      const std::size_t first = Little(zones.headers.Record(header) + zones.bagField, 2);
      // A header's zones end where the next header's begin. The terminal record is never among
      // `headers`, so there is a next one even for the last.
      const std::size_t last = Little(zones.headers.Record(header + 1) + zones.bagField, 2);
      // `last` must itself be a valid record, because the loop reads the bag after each zone to
      // find where that zone ends.
      if (first > last || last >= zones.bags.count) return Fail("a zone index is out of range");
      for (std::size_t bag = first; bag < last; bag++) {
        const std::size_t genFirst = Little(zones.bags.Record(bag), 2);
        const std::size_t genLast = Little(zones.bags.Record(bag + 1), 2);
        const std::size_t modFirst = Little(zones.bags.Record(bag) + 2, 2);
        const std::size_t modLast = Little(zones.bags.Record(bag + 1) + 2, 2);
        if (genFirst > genLast || genLast >= zones.generators.count || modFirst > modLast ||
            modLast >= zones.modulators.count) {
          return Fail("a generator or modulator index is out of range");
        }
        for (std::size_t gen = genFirst; gen < genLast; gen++) {
          const unsigned char* record = zones.generators.Record(gen);
          if (Little(record, 2) != static_cast<unsigned>(generator)) continue;
          const std::size_t target = Little(record + 2, 2);
          if (target >= limit) return Fail("a zone points past its table");
          // Several zones may share a target; the map keeps it once. The 0 only holds the place
          // until Number runs.
          found[target] = 0;
        }
      }
    }
    return true;
  }

  void AddLinkedSamples(Renumbering& samples) const {
    std::vector<std::size_t> todo;
    for (const auto& [index, unused] : samples) todo.push_back(index);
    // Follows links until no new sample turns up. Left and right samples usually point at each
    // other, and the check for samples already kept is what ends such a circle.
    while (!todo.empty()) {
      const unsigned char* record = Tables[8].Record(todo.back());
      todo.pop_back();
      const std::size_t link = Little(record + 42, 2);
      if ((Little(record + 44, 2) & LinkedSampleTypes) != 0 && link + 1 < Tables[8].count &&
          samples.count(link) == 0) {
        samples[link] = 0;
        todo.push_back(link);
      }
    }
  }

  // Gives the kept entries consecutive new numbers in ascending order of the old ones: 3, 7 and 12
  // become 0, 1 and 2.
  static void Number(Renumbering& map) {
    std::size_t next = 0;
    for (auto& [old, renumbered] : map) renumbered = next++;
  }

  // Copies the zones of the chosen headers with their modulators and
  // generators into header, bag, modulator and generator tables, renumbering
  // what `generator` points at, and ends each table with its terminal record.
  static void CopyZones(const std::vector<std::size_t>& headers, const SZones& zones, int generator,
                        const Renumbering& renumber, Bytes* out) {
    Bytes& headersOut = out[0];
    Bytes& bagsOut = out[1];
    Bytes& modsOut = out[2];
    Bytes& gensOut = out[3];
    // Records where a zone starts as the number of generators and modulators written so far, so it
    // must run before that zone's own are appended.
    const auto addBag = [&] {
      unsigned char bag[Bag];
      PutLittle(bag, gensOut.size() / Generator, 2);
      PutLittle(bag + 2, modsOut.size() / Modulator, 2);
      bagsOut.insert(bagsOut.end(), bag, bag + Bag);
    };
    // Copies the header, then replaces its first zone's index with the number of bags written so
    // far; it must run before the header's own bags are added.
    const auto addHeader = [&](std::size_t header) {
      const std::size_t at = headersOut.size();
      const unsigned char* record = zones.headers.Record(header);
      headersOut.insert(headersOut.end(), record, record + zones.headers.width);
      PutLittle(headersOut.data() + at + zones.bagField, bagsOut.size() / Bag, 2);
    };
    for (const std::size_t header : headers) {
      addHeader(header);
      const std::size_t first = Little(zones.headers.Record(header) + zones.bagField, 2);
      const std::size_t last = Little(zones.headers.Record(header + 1) + zones.bagField, 2);
      for (std::size_t bag = first; bag < last; bag++) {
        addBag();
        const unsigned char* from = zones.bags.Record(bag);
        const unsigned char* to = zones.bags.Record(bag + 1);
        // The bounds are not checked again here: Collect has been through the same headers and
        // refused any index out of range.
        for (std::size_t mod = Little(from + 2, 2); mod < Little(to + 2, 2); mod++) {
          const unsigned char* record = zones.modulators.Record(mod);
          modsOut.insert(modsOut.end(), record, record + Modulator);
        }
        for (std::size_t gen = Little(from, 2); gen < Little(to, 2); gen++) {
          const unsigned char* record = zones.generators.Record(gen);
          const std::size_t at = gensOut.size();
          gensOut.insert(gensOut.end(), record, record + Generator);
          if (Little(record, 2) == static_cast<unsigned>(generator)) {
            // at() finds every target, since Collect entered each one from these same zones.
            PutLittle(gensOut.data() + at + 2, renumber.at(Little(record + 2, 2)), 2);
          }
        }
      }
    }
    // The terminal records, pointing one past the last entry of each table.
    addHeader(zones.headers.count - 1);
    // This closing bag marks the end of the last real zone, and the closing header above marks the
    // end of the last header's zones.
    addBag();
    const unsigned char* lastMod = zones.modulators.Record(zones.modulators.count - 1);
    modsOut.insert(modsOut.end(), lastMod, lastMod + Modulator);
    const unsigned char* lastGen = zones.generators.Record(zones.generators.count - 1);
    gensOut.insert(gensOut.end(), lastGen, lastGen + Generator);
  }

  const Bytes& Data;
  std::string& Error;
  STable Tables[9];
};

// Reads every track of a Standard MIDI File.
bool ReadMidiTracks(const Bytes& midi, std::array<SChannelUse, Channels>& use, SMidiTiming* timing,
                    std::string& error) {
  const unsigned char* data = midi.data();
  // 14 bytes are the smallest header: "MThd", a four-byte length and six bytes holding the format,
  // the number of tracks and the division.
  if (midi.size() < 14 || std::memcmp(data, "MThd", 4) != 0 || Big(data + 4, 4) < 6) {
    error = "not a MIDI file";
    return false;
  }
  const std::size_t tracks = Big(data + 10, 2);
  if (timing != nullptr) timing->TicksPerQuarter = Big(data + 12, 2);
  // Uses the stated header length rather than a fixed 14, so a longer header is stepped over
  // correctly.
  std::size_t at = 8 + Big(data + 4, 4);
  for (std::size_t track = 0; track < tracks; track++) {
    // Tracks must follow one another directly; any other chunk where one is expected is an error.
    if (at + 8 > midi.size() || std::memcmp(data + at, "MTrk", 4) != 0) {
      error = "a track is missing";
      return false;
    }
    const std::size_t length = Big(data + at + 4, 4);
    if (length > midi.size() - at - 8) {
      error = "a track runs past the end of the file";
      return false;
    }
    // A new reader for each track, while `use` and `timing` go on collecting over all of them.
    CMidiReader reader(data + at + 8, data + at + 8 + length);
    if (!reader.Track(use, timing)) {
      error = "a track is malformed";
      return false;
    }
    at += 8 + length;
  }
  return true;
}

}  // namespace

// Walks the tempo changes, using up the time between them at the tempo then in force, and converts
// the rest at the last tempo reached. With 480 ticks a quarter note and a change to 250000 at tick
// 480, 1000 ms spends 500000 microseconds on the first 480 ticks and the other 500000 on 960 more:
// tick 1440. Tempos must be in ascending order, or the unsigned difference of ticks would wrap.
// The result is not limited to LastTick.
std::uint64_t SMidiTiming::TickAt(double milliseconds) const {
  if (TicksPerQuarter == 0 || milliseconds <= 0) return 0;
  double left = milliseconds * 1000;  // microseconds still to go
  std::uint64_t tick = 0;
  std::uint32_t tempo = DefaultTempo;
  for (const STempo& change : Tempos) {
    const double span = static_cast<double>(change.Tick - tick) * tempo / TicksPerQuarter;
    if (span > left) break;
    left -= span;
    tick = change.Tick;
    // A tempo of zero would divide by zero below, so the default stands in for it.
    tempo = change.MicrosecondsPerQuarter != 0 ? change.MicrosecondsPerQuarter : DefaultTempo;
  }
  return tick + static_cast<std::uint64_t>(left * TicksPerQuarter / tempo);
}

bool ReadMidiTiming(const Bytes& midi, SMidiTiming& timing, std::string& error) {
  timing = SMidiTiming();
  // The track reader needs somewhere to put the channels' use; it is not looked at here.
  std::array<SChannelUse, Channels> use;
  if (!ReadMidiTracks(midi, use, &timing, error)) return false;
  if (timing.TicksPerQuarter == 0 || (timing.TicksPerQuarter & SmpteDivision) != 0) {
    error = "its time is not counted in ticks per quarter note";
    return false;
  }
  // Tempo changes are gathered track by track, so those of several tracks can be out of order. The
  // stable sort keeps changes on the same tick in file order, and TickAt lets the last of them
  // win.
  std::stable_sort(
      timing.Tempos.begin(), timing.Tempos.end(),
      [](const SMidiTiming::STempo& a, const SMidiTiming::STempo& b) { return a.Tick < b.Tick; });
  return true;
}

// Adds to `presets` without clearing it, so the needs of several tunes can be gathered in one set.
// A file that cannot be read adds nothing.
bool AddPresetsOfMidi(const Bytes& midi, std::set<SPreset>& presets, std::string& error) {
  std::array<SChannelUse, Channels> use;
  if (!ReadMidiTracks(midi, use, nullptr, error)) return false;
  for (int channel = 0; channel < Channels; channel++) {
    SChannelUse& used = use[static_cast<std::size_t>(channel)];
    if (!used.notes) continue;
    // The first test also guards the sum, which would wrap round for UINT64_MAX. With the first
    // program change at tick 0, an unprogrammed note at tick 240 adds program 0 and one at 600
    // does not.
    if (used.firstProgram == UINT64_MAX ||
        used.firstUnprogrammed < used.firstProgram + ProgramRaceTicks) {
      used.programs.insert(0);
    }
    // Bank selects are ignored on the drum channel; its programs choose among the kits of
    // DrumBank.
    if (channel == DrumChannel) {
      for (const int program : used.programs) presets.insert(SPreset{DrumBank, program});
      continue;
    }
    // Which bank went with which program is not recorded, so every pair is asked for: banks 0 and
    // 8 with programs 5 and 10 make four presets, perhaps more than the tune plays.
    for (const int bank : used.banks) {
      for (const int program : used.programs) presets.insert(SPreset{bank, program});
    }
  }
  return true;
}

CTrimmedSoundFont::~CTrimmedSoundFont() {
  if (File >= 0) close(File);
}

// Repeats pread, which may return fewer bytes than asked for. Reaching the end of the file first
// counts as failure, and `to` may then be partly filled. The offset is passed each time, so the
// descriptor's own position plays no part.
bool CTrimmedSoundFont::ReadOriginal(std::size_t from, void* to, std::size_t count) const {
  auto* bytes = static_cast<unsigned char*>(to);
  while (count > 0) {
    const ssize_t got = pread(File, bytes, count, static_cast<off_t>(from));
    if (got <= 0) return false;
    bytes += got;
    from += static_cast<std::size_t>(got);
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool CTrimmedSoundFont::Open(const char* path, const std::set<SPreset>& wanted,
                             std::string& error) {
  // Stays open after this returns, as Read fetches the sample points from it on demand.
  File = open(path, O_RDONLY | O_CLOEXEC);
  unsigned char header[12];
  if (File < 0 || !ReadOriginal(0, header, sizeof header)) {
    error = "cannot read it";
    return false;
  }
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "sfbk", 4) != 0) {
    error = "not a SoundFont 2 file";
    return false;
  }
  // The three lists: INFO kept whole, the sample chunk's place, the preset data.
  const std::size_t end = 8 + static_cast<std::size_t>(Little(header + 4, 4));
  Bytes info;
  Bytes presetData;
  std::size_t samplesAt = 0;
  std::size_t samplesSize = 0;
  // Needs 12 bytes for each list: its name, its size and its type.
  for (std::size_t at = 12; at + 12 <= end;) {
    unsigned char chunk[16];
    if (!ReadOriginal(at, chunk, 12)) break;
    const std::size_t size = Little(chunk + 4, 4);
    if (std::memcmp(chunk, "LIST", 4) == 0 && size >= 4 && size <= end - at - 8) {
      if (std::memcmp(chunk + 8, "INFO", 4) == 0) {
        // INFO is taken with its eight-byte header, ready to be copied into Head. The preset data
        // below is taken without one, as CTrimmer expects it to begin with its type.
        info.resize(size + 8);
        // A list that cannot be read in full is emptied, so that the check after the loop reports
        // it.
        if (!ReadOriginal(at, info.data(), info.size())) info.clear();
      } else if (std::memcmp(chunk + 8, "pdta", 4) == 0) {
        presetData.resize(size);
        if (!ReadOriginal(at + 8, presetData.data(), size)) presetData.clear();
      } else if (std::memcmp(chunk + 8, "sdta", 4) == 0 && size >= 12 &&
                 ReadOriginal(at + 12, chunk, 8) && std::memcmp(chunk, "smpl", 4) == 0) {
        // The points begin 20 bytes in: the list's header of 8, "sdta" of 4 and the "smpl" header
        // of 8. The last two are the 12 taken off the list's size.
        samplesAt = at + 20;
        samplesSize = std::min<std::size_t>(Little(chunk + 4, 4), size - 12);
      }
    }
    at += 8 + size + (size & 1);
  }
  if (info.empty() || presetData.empty() || samplesAt == 0) {
    error = "a part of the file is missing";
    return false;
  }
  CTrimmer trimmer(presetData, error);
  Renumbering samples;
  // Tail receives the preset data up to its eighth table; a failure has already put its reason in
  // `error`.
  if (!trimmer.Read() || !trimmer.Trim(wanted, samples, Tail)) return false;

  // Each kept sample's points, followed by the points that followed it in the
  // original (its zero padding), so that interpolation past a sample's end
  // reads what it always read; the sample headers moved to match.
  const STable& headers = trimmer.SampleHeaders();
  // Counted in points of two bytes, as are the positions in the sample headers.
  const std::size_t total = samplesSize / 2;
  Bytes sampleHeaders;
  // In ascending order of the old index, the order Number counted in, so each header lands at the
  // index the instruments now refer to.
  for (const auto& [old, renumbered] : samples) {
    const unsigned char* record = headers.Record(old);
    // Positions past the sample data are pulled back into it, and a stop before the start becomes
    // the start, so the differences below cannot go negative.
    const std::size_t start = std::min<std::size_t>(Little(record + 20, 4), total);
    const std::size_t stop = std::clamp<std::size_t>(Little(record + 24, 4), start, total);
    const std::size_t copied = std::min(stop + SamplePadding, total) - start;
    const std::size_t newStart = SampleBytes / 2;
    Spans.push_back(SSpan{SampleBytes, samplesAt + 2 * start, 2 * copied, false});
    SampleBytes += 2 * copied;
    // What the original cannot supply of the padding is filled with zeros. With start 1000, stop
    // 1500 and 1520 points in all, 520 are copied and 26 are missing: a span of 1040 bytes, then
    // one of 52.
    const std::size_t missing = stop + SamplePadding - start - copied;
    if (missing > 0) Spans.push_back(SSpan{SampleBytes, 0, 2 * missing, true});
    SampleBytes += 2 * missing;
    const std::size_t at = sampleHeaders.size();
    sampleHeaders.insert(sampleHeaders.end(), record, record + SampleHeader);
    // Start, end, loop start and loop end all move by the same distance. A sample moved from 1000
    // to 546 has its loop start go from 1200 to 746. The sum is signed because a loop point before
    // the start could fall below zero, where it is cut off.
    for (const int field : {20, 24, 28, 32}) {
      const std::int64_t moved = static_cast<std::int64_t>(Little(record + field, 4)) -
                                 static_cast<std::int64_t>(start) +
                                 static_cast<std::int64_t>(newStart);
      PutLittle(sampleHeaders.data() + at + field,
                static_cast<std::size_t>(std::max<std::int64_t>(moved, 0)), 4);
    }
    // A link to a sample that was not kept becomes 0, as its old number would now mean another
    // sample or none.
    const auto linked = samples.find(Little(record + 42, 2));
    PutLittle(sampleHeaders.data() + at + 42, linked != samples.end() ? linked->second : 0, 2);
  }
  const unsigned char* terminal = headers.Record(headers.count - 1);
  sampleHeaders.insert(sampleHeaders.end(), terminal, terminal + SampleHeader);
  AppendChunk(Tail, "shdr", sampleHeaders);
  // Built in a separate buffer because Tail is itself the body being wrapped; it already begins
  // with the list type "pdta".
  Bytes list;
  AppendChunk(list, "LIST", Tail);
  Tail = std::move(list);

  Head = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 's', 'f', 'b', 'k'};
  Head.insert(Head.end(), info.begin(), info.end());
  if ((info.size() & 1) != 0) Head.push_back(0);
  // The list's size covers "sdta", the "smpl" header and the points. Spans have even lengths, so
  // no padding byte is needed after them.
  AppendChunkHeader(Head, "LIST", 4 + 8 + SampleBytes);
  Head.insert(Head.end(), {'s', 'd', 't', 'a'});
  AppendChunkHeader(Head, "smpl", SampleBytes);
  // Fills in the four zeros left in Head, which can only be done once every part has its final
  // length. A RIFF size leaves out its own first eight bytes.
  PutLittle(Head.data() + 4, Size() - 8, 4);
  return true;
}

// Copies any range of the trimmed file by laying it over each part in turn: Head, the spans, Tail.
// If Head is 1000 bytes, followed by a span of 1040 and one of 52 zeros, reading 20 bytes at 2030
// takes 10 from the original file and 10 zeros. On failure `to` may be partly written.
bool CTrimmedSoundFont::Read(std::size_t at, void* to, std::size_t count) const {
  // The first test keeps the subtraction in the second from wrapping, and the second avoids a sum
  // that could overflow.
  if (at > Size() || count > Size() - at) return false;
  auto* out = static_cast<unsigned char*>(to);
  const auto take = [&](const unsigned char* from, std::size_t begin, std::size_t length) {
    // The part of [begin, begin + length) of the file that [at, at + count) covers.
    const std::size_t first = std::max(at, begin);
    const std::size_t last = std::min(at + count, begin + length);
    if (first >= last) return;
    std::memcpy(out + (first - at), from + (first - begin), last - first);
  };
  take(Head.data(), 0, Head.size());
  take(Tail.data(), Head.size() + SampleBytes, Tail.size());
  const std::size_t samplesBegin = Head.size();
  // Span positions count from the start of the sample points, hence the offset by Head's size.
  // Spans outside the range are passed over, so the original file is read only for points asked
  // for.
  for (const SSpan& span : Spans) {
    const std::size_t begin = samplesBegin + span.at;
    const std::size_t first = std::max(at, begin);
    const std::size_t last = std::min(at + count, begin + span.length);
    if (first >= last) continue;
    if (span.zeros) {
      std::memset(out + (first - at), 0, last - first);
    } else if (!ReadOriginal(span.from + (first - begin), out + (first - at), last - first)) {
      return false;
    }
  }
  return true;
}
