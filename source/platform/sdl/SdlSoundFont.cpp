#include "SdlSoundFont.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

namespace {

constexpr int Channels = 16;
constexpr int DrumChannel = 9;  // the tenth channel, as General MIDI and FluidSynth have it
constexpr int BankSelect = 0;   // CC 0; FluidSynth's default "gs" style reads only this one

std::uint32_t Big(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; i++) value = (value << 8) | p[i];
  return value;
}

// ------------------------------------------------------------------- MIDI ---

struct SChannelUse {
  bool notes = false;
  std::uint64_t firstNote = UINT64_MAX;     // ticks
  std::uint64_t firstProgram = UINT64_MAX;  // ticks
  std::set<int> programs;
  std::set<int> banks{0};
};

class CMidiReader {
 public:
  CMidiReader(const unsigned char* begin, const unsigned char* end) : At(begin), End(end) {}

  bool Track(SChannelUse (&use)[Channels]) {
    std::uint64_t ticks = 0;
    unsigned status = 0;
    while (At < End) {
      std::uint32_t delta = 0;
      if (!Number(delta)) return false;
      ticks += delta;
      if (At >= End) return false;
      if ((*At & 0x80) != 0) status = *At++;
      if (status == 0xff) {
        if (At >= End) return false;
        At++;  // the meta event's type
        if (!Skip()) return false;
        continue;
      }
      if (status == 0xf0 || status == 0xf7) {
        if (!Skip()) return false;
        status = 0;
        continue;
      }
      if (status < 0x80 || status > 0xef) return false;
      const unsigned kind = status & 0xf0;
      SChannelUse& channel = use[status & 0x0f];
      const int length = kind == 0xc0 || kind == 0xd0 ? 1 : 2;
      if (End - At < length || (At[0] & 0x80) != 0 || (length == 2 && (At[1] & 0x80) != 0)) {
        return false;
      }
      if (kind == 0x90 && At[1] != 0) {
        channel.notes = true;
        channel.firstNote = std::min(channel.firstNote, ticks);
      } else if (kind == 0xc0) {
        channel.programs.insert(At[0]);
        channel.firstProgram = std::min(channel.firstProgram, ticks);
      } else if (kind == 0xb0 && At[0] == BankSelect) {
        channel.banks.insert(At[1]);
      }
      At += length;
    }
    return true;
  }

 private:
  bool Number(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4 && At < End; i++) {
      const unsigned char byte = *At++;
      value = (value << 7) | (byte & 0x7f);
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }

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

void PutLittle(unsigned char* p, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; i++) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A chunk of the file: where its body starts and how long it is.
struct SChunk {
  std::size_t at = 0;
  std::size_t size = 0;
  bool found = false;
};

// The records of one table of the preset data, the last being the terminal one.
struct STable {
  const unsigned char* data = nullptr;
  std::size_t width = 0;
  std::size_t count = 0;  // the terminal record included
  const unsigned char* Record(std::size_t i) const { return data + i * width; }
};

constexpr int PresetHeader = 38;
constexpr int Bag = 4;
constexpr int Modulator = 10;
constexpr int Generator = 4;
constexpr int InstrumentHeader = 22;
constexpr int SampleHeader = 46;
constexpr int InstrumentGenerator = 41;
constexpr int SampleGenerator = 53;
constexpr int SamplePadding = 46;  // zero points after every sample, as the format requires
constexpr unsigned LinkedSampleTypes = 2 | 4 | 8;  // right, left, linked

class CSoundFontTrimmer {
 public:
  CSoundFontTrimmer(const Bytes& font, std::string& error) : Font(font), Error(error) {}

  Bytes Trim(const std::set<SPreset>& wanted) {
    if (!Read()) return {};
    const std::set<SPreset> chosen = Chosen(wanted);
    std::vector<std::size_t> presets;
    for (std::size_t i = 0; i + 1 < Tables[0].count; i++) {
      if (chosen.count(PresetOf(i)) != 0) presets.push_back(i);
    }
    std::map<std::size_t, std::size_t> instruments;
    std::map<std::size_t, std::size_t> samples;
    if (!Collect(presets, PresetZones(), InstrumentGenerator, instruments, Tables[4].count - 1)) {
      return {};
    }
    std::vector<std::size_t> instrumentList;
    for (const auto& [old, unused] : instruments) instrumentList.push_back(old);
    if (!Collect(instrumentList, InstrumentZones(), SampleGenerator, samples,
                 Tables[8].count - 1)) {
      return {};
    }
    AddLinkedSamples(samples);
    Number(instruments);
    Number(samples);
    return Write(presets, instrumentList, instruments, samples);
  }

 private:
  bool Fail(const char* why) {
    Error = why;
    return false;
  }

  // Finds the chunks, checks every table's size.
  bool Read() {
    const unsigned char* base = Font.data();
    if (Font.size() < 12 || std::memcmp(base, "RIFF", 4) != 0 ||
        std::memcmp(base + 8, "sfbk", 4) != 0) {
      return Fail("not a SoundFont 2 file");
    }
    const std::size_t end = std::min<std::size_t>(Font.size(), 8 + Little(base + 4, 4));
    SChunk pdta;
    for (std::size_t at = 12; at + 12 <= end;) {
      const std::size_t size = Little(base + at + 4, 4);
      if (size > end - at - 8) return Fail("a chunk runs past the end of the file");
      if (std::memcmp(base + at, "LIST", 4) == 0) {
        const SChunk list{at + 12, size - 4, true};
        if (std::memcmp(base + at + 8, "INFO", 4) == 0) Info = SChunk{at, size + 8, true};
        if (std::memcmp(base + at + 8, "sdta", 4) == 0) Samples = Inside(list, "smpl");
        if (std::memcmp(base + at + 8, "pdta", 4) == 0) pdta = list;
      }
      at += 8 + size + (size & 1);
    }
    if (!Info.found || !Samples.found || !pdta.found) return Fail("a part of the file is missing");
    static constexpr const char* Names[] = {"phdr", "pbag", "pmod", "pgen", "inst",
                                            "ibag", "imod", "igen", "shdr"};
    static constexpr std::size_t Widths[] = {PresetHeader,     Bag, Modulator, Generator,
                                             InstrumentHeader, Bag, Modulator, Generator,
                                             SampleHeader};
    for (int i = 0; i < 9; i++) {
      const SChunk chunk = Inside(pdta, Names[i]);
      if (!chunk.found || chunk.size % Widths[i] != 0 || chunk.size < Widths[i]) {
        return Fail("a table of the preset data is missing or malformed");
      }
      Tables[i] = STable{base + chunk.at, Widths[i], chunk.size / Widths[i]};
    }
    return true;
  }

  SChunk Inside(const SChunk& list, const char* name) const {
    const unsigned char* base = Font.data();
    for (std::size_t at = list.at; at + 8 <= list.at + list.size;) {
      const std::size_t size = Little(base + at + 4, 4);
      if (size > list.at + list.size - at - 8) break;
      if (std::memcmp(base + at, name, 4) == 0) return SChunk{at + 8, size, true};
      at += 8 + size + (size & 1);
    }
    return SChunk{};
  }

  SPreset PresetOf(std::size_t i) const {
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

  // A header table with the tables of its zones, and where a header keeps the
  // index of its first zone.
  struct SZones {
    const STable& headers;
    const STable& bags;
    const STable& modulators;
    const STable& generators;
    int bagField;
  };
  SZones PresetZones() const { return SZones{Tables[0], Tables[1], Tables[2], Tables[3], 24}; }
  SZones InstrumentZones() const { return SZones{Tables[4], Tables[5], Tables[6], Tables[7], 20}; }

  // The entries `generator` points at from the zones of the chosen headers;
  // every index on the way is checked.
  bool Collect(const std::vector<std::size_t>& headers, const SZones& zones, int generator,
               std::map<std::size_t, std::size_t>& found, std::size_t limit) {
    for (const std::size_t header : headers) {
      const std::size_t first = Little(zones.headers.Record(header) + zones.bagField, 2);
      const std::size_t last = Little(zones.headers.Record(header + 1) + zones.bagField, 2);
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
        const STable& generators = zones.generators;
        for (std::size_t gen = genFirst; gen < genLast; gen++) {
          if (Little(generators.Record(gen), 2) != static_cast<unsigned>(generator)) continue;
          const std::size_t target = Little(generators.Record(gen) + 2, 2);
          if (target >= limit) return Fail("a zone points past its table");
          found[target] = 0;
        }
      }
    }
    return true;
  }

  void AddLinkedSamples(std::map<std::size_t, std::size_t>& samples) const {
    std::vector<std::size_t> todo;
    for (const auto& [index, unused] : samples) todo.push_back(index);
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

  static void Number(std::map<std::size_t, std::size_t>& map) {
    std::size_t next = 0;
    for (auto& [old, renumbered] : map) renumbered = next++;
  }

  // Copies the zones of the chosen headers with their modulators and
  // generators, renumbering what `generator` points at.
  static void CopyZones(const std::vector<std::size_t>& headers, const SZones& zones, int generator,
                        const std::map<std::size_t, std::size_t>& renumber, Bytes& headersOut,
                        Bytes& bagsOut, Bytes& modsOut, Bytes& gensOut) {
    const STable& headerTable = zones.headers;
    const STable& bags = zones.bags;
    const STable& modulators = zones.modulators;
    const STable& generators = zones.generators;
    const std::size_t bagWord = zones.bagField;
    for (const std::size_t header : headers) {
      const std::size_t start = headersOut.size();
      const unsigned char* record = headerTable.Record(header);
      headersOut.insert(headersOut.end(), record, record + headerTable.width);
      PutLittle(headersOut.data() + start + bagWord, bagsOut.size() / Bag, 2);
      const std::size_t first = Little(record + bagWord, 2);
      const std::size_t last = Little(headerTable.Record(header + 1) + bagWord, 2);
      for (std::size_t bag = first; bag < last; bag++) {
        unsigned char newBag[Bag];
        PutLittle(newBag, gensOut.size() / Generator, 2);
        PutLittle(newBag + 2, modsOut.size() / Modulator, 2);
        bagsOut.insert(bagsOut.end(), newBag, newBag + Bag);
        for (std::size_t mod = Little(bags.Record(bag) + 2, 2);
             mod < Little(bags.Record(bag + 1) + 2, 2); mod++) {
          modsOut.insert(modsOut.end(), modulators.Record(mod), modulators.Record(mod + 1));
        }
        for (std::size_t gen = Little(bags.Record(bag), 2); gen < Little(bags.Record(bag + 1), 2);
             gen++) {
          const std::size_t at = gensOut.size();
          gensOut.insert(gensOut.end(), generators.Record(gen), generators.Record(gen + 1));
          if (Little(generators.Record(gen), 2) == static_cast<unsigned>(generator)) {
            PutLittle(gensOut.data() + at + 2, renumber.at(Little(generators.Record(gen) + 2, 2)),
                      2);
          }
        }
      }
    }
    // The terminal records, pointing one past the last of each table.
    const std::size_t start = headersOut.size();
    const unsigned char* terminal = headerTable.Record(headerTable.count - 1);
    headersOut.insert(headersOut.end(), terminal, terminal + headerTable.width);
    PutLittle(headersOut.data() + start + bagWord, bagsOut.size() / Bag, 2);
    unsigned char lastBag[Bag];
    PutLittle(lastBag, gensOut.size() / Generator, 2);
    PutLittle(lastBag + 2, modsOut.size() / Modulator, 2);
    bagsOut.insert(bagsOut.end(), lastBag, lastBag + Bag);
    modsOut.insert(modsOut.end(), modulators.Record(modulators.count - 1),
                   modulators.Record(modulators.count));
    gensOut.insert(gensOut.end(), generators.Record(generators.count - 1),
                   generators.Record(generators.count));
  }

  // The kept samples' points, each followed by the points that followed it in
  // the original (its zero padding), so that interpolation past a sample's
  // end reads what it always read; their headers moved to match.
  void CopySamples(const std::map<std::size_t, std::size_t>& samples, Bytes& points,
                   Bytes& headers) const {
    const std::size_t total = Samples.size / 2;
    const unsigned char* data = Font.data() + Samples.at;
    for (const auto& [old, renumbered] : samples) {
      const unsigned char* record = Tables[8].Record(old);
      const std::size_t start = std::min<std::size_t>(Little(record + 20, 4), total);
      const std::size_t end = std::clamp<std::size_t>(Little(record + 24, 4), start, total);
      const std::size_t copied = std::min(end + SamplePadding, total) - start;
      const std::size_t newStart = points.size() / 2;
      points.insert(points.end(), data + 2 * start, data + 2 * (start + copied));
      points.resize(points.size() + 2 * (end + SamplePadding - start - copied), 0);
      const std::size_t at = headers.size();
      headers.insert(headers.end(), record, record + SampleHeader);
      const auto moved = [&](std::uint32_t position) {
        const std::int64_t shifted = static_cast<std::int64_t>(position) -
                                     static_cast<std::int64_t>(start) +
                                     static_cast<std::int64_t>(newStart);
        return static_cast<std::uint32_t>(std::max<std::int64_t>(shifted, 0));
      };
      for (const int field : {20, 24, 28, 32}) {
        PutLittle(headers.data() + at + field, moved(Little(record + field, 4)), 4);
      }
      const std::size_t link = Little(record + 42, 2);
      const auto linked = samples.find(link);
      PutLittle(headers.data() + at + 42, linked != samples.end() ? linked->second : 0, 2);
    }
    const unsigned char* terminal = Tables[8].Record(Tables[8].count - 1);
    headers.insert(headers.end(), terminal, terminal + SampleHeader);
  }

  static void AppendChunk(Bytes& out, const char* name, const Bytes& body) {
    unsigned char header[8];
    std::memcpy(header, name, 4);
    PutLittle(header + 4, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), header, header + 8);
    out.insert(out.end(), body.begin(), body.end());
    if ((body.size() & 1) != 0) out.push_back(0);
  }

  Bytes Write(const std::vector<std::size_t>& presets, const std::vector<std::size_t>& instruments,
              const std::map<std::size_t, std::size_t>& instrumentNumbers,
              const std::map<std::size_t, std::size_t>& samples) const {
    Bytes tables[9];
    CopyZones(presets, PresetZones(), InstrumentGenerator, instrumentNumbers, tables[0], tables[1],
              tables[2], tables[3]);
    CopyZones(instruments, InstrumentZones(), SampleGenerator, samples, tables[4], tables[5],
              tables[6], tables[7]);
    Bytes points;
    CopySamples(samples, points, tables[8]);

    Bytes sdta{'s', 'd', 't', 'a'};
    AppendChunk(sdta, "smpl", points);
    Bytes pdta{'p', 'd', 't', 'a'};
    static constexpr const char* Names[] = {"phdr", "pbag", "pmod", "pgen", "inst",
                                            "ibag", "imod", "igen", "shdr"};
    for (int i = 0; i < 9; i++) AppendChunk(pdta, Names[i], tables[i]);
    Bytes body{'s', 'f', 'b', 'k'};
    body.insert(body.end(), Font.begin() + static_cast<std::ptrdiff_t>(Info.at),
                Font.begin() + static_cast<std::ptrdiff_t>(Info.at + Info.size));
    if ((Info.size & 1) != 0) body.push_back(0);
    AppendChunk(body, "LIST", sdta);
    AppendChunk(body, "LIST", pdta);
    Bytes file;
    AppendChunk(file, "RIFF", body);
    return file;
  }

  const Bytes& Font;
  std::string& Error;
  SChunk Info;
  SChunk Samples;
  STable Tables[9];
};

}  // namespace

bool AddPresetsOfMidi(const Bytes& midi, std::set<SPreset>& presets, std::string& error) {
  const unsigned char* data = midi.data();
  if (midi.size() < 14 || std::memcmp(data, "MThd", 4) != 0 || Big(data + 4, 4) < 6) {
    error = "not a MIDI file";
    return false;
  }
  const std::size_t tracks = Big(data + 10, 2);
  std::size_t at = 8 + Big(data + 4, 4);
  SChannelUse use[Channels];
  for (std::size_t track = 0; track < tracks; track++) {
    if (at + 8 > midi.size() || std::memcmp(data + at, "MTrk", 4) != 0) {
      error = "a track is missing";
      return false;
    }
    const std::size_t length = Big(data + at + 4, 4);
    if (length > midi.size() - at - 8) {
      error = "a track runs past the end of the file";
      return false;
    }
    CMidiReader reader(data + at + 8, data + at + 8 + length);
    if (!reader.Track(use)) {
      error = "a track is malformed";
      return false;
    }
    at += 8 + length;
  }
  for (int channel = 0; channel < Channels; channel++) {
    SChannelUse& used = use[channel];
    if (!used.notes) continue;
    // A note before the first program change sounds with the starting program.
    if (used.firstNote <= used.firstProgram) used.programs.insert(0);
    if (channel == DrumChannel) {
      for (const int program : used.programs) presets.insert(SPreset{DrumBank, program});
      continue;
    }
    for (const int bank : used.banks) {
      for (const int program : used.programs) presets.insert(SPreset{bank, program});
    }
  }
  return true;
}

Bytes TrimSoundFont(const Bytes& font, const std::set<SPreset>& wanted, std::string& error) {
  return CSoundFontTrimmer(font, error).Trim(wanted);
}
