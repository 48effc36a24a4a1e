/*
 * Packs a played game into the bytes of a replay file, unpacks it again, and tells which keys were
 * held on a given pass. A game's passes are kept as runs of equal keys: AppendPass grows them,
 * EncodeReplay writes header, runs and checksum, and LoadReplay reads a file and hands its bytes
 * to DecodeReplay. Decoding settles the format, the exact size and the checksum before it takes
 * fields out, then checks the practice fields and lastly the runs against the pass count. Encoder
 * and decoder share the offsets below, so a change to the layout has to be made in both.
 */
#include "Replay.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "AtomicFile.h"

namespace {

// Exactly eight bytes with no terminating zero, so it is copied and compared by size, never as a C
// string.
constexpr char Tag[8] = {'V', 'K', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr std::uint16_t NewestFormat =
    SReplay::PracticeFormat;  // the newest layout this game reads

// Offsets of the fixed header, all fields little-endian.
constexpr std::size_t VersionAt = 8;
constexpr std::size_t ReservedAt = 10;
constexpr std::size_t GameVersionAt = 12;
constexpr std::size_t DateAt = 28;
constexpr std::size_t ScoreAt = 36;
constexpr std::size_t PassesAt = 40;
constexpr std::size_t ContinuesAt = 44;
constexpr std::size_t RandStateAt = 48;
constexpr std::size_t OutcomeAt = 52;
// One byte for each key, filling 53 to 59 up to KeyBytesAt.
constexpr std::size_t StartKeysAt = 53;
constexpr std::size_t KeyBytesAt = 60;
// Where the runs begin in the first format; in the practice format the same 64 bytes come first
// and the runs begin at PracticeHeaderBytes.
constexpr std::size_t HeaderBytes = 64;
// Format 2 adds a kind, what a practice section set at the hand-over, and the
// hand-over pass between the header and the runs.
constexpr std::size_t KindAt = 64;
constexpr std::size_t SectionAt = 65;  // the practice section + 1, or 0 for a take-over
constexpr std::size_t ShipsAt = 66;    // the ships in reserve set + 1, or 0 for none set
constexpr std::size_t KindReservedAt = 67;
constexpr std::size_t KindReservedBytes = 1;
constexpr std::size_t HandOverAt = 68;
constexpr std::size_t PracticeHeaderBytes = 72;
enum : std::uint8_t { KindGame = 0, KindPractice = 1 };
constexpr std::size_t ChecksumBytes = 4;

// A run byte: the seven keys, and bit 7 when a count of further passes follows.
constexpr std::uint8_t LongRun = 0x80;
// A longer run's count is (passes - 2) in at most five 7-bit groups, lowest first.
constexpr int MaxCountBytes = 5;

// Larger than any game a player could play; a bigger file is not a replay.
constexpr std::size_t MaxFileBytes = 64u << 20;

// Indexed by the outcome's number, which is also the byte stored in the file, so the order must
// stay as it is.
const char* const OutcomeNames[OutcomeCount] = {"ending", "timeout", "gameover", "quit"};

// The Put and Get helpers work byte by byte, so the file is the same whatever the machine's byte
// order. They check no bounds: the caller makes sure the bytes at `at` exist.
void PutU16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xff);
  s[at + 1] = static_cast<char>(v >> 8);
}
void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; i++) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void PutU64(std::string& s, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; i++) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
std::uint16_t GetU16(std::string_view s, std::size_t at) {
  // Each char goes through an unsigned byte first; a signed char of 0x80 or more would otherwise
  // fill the upper bits with ones.
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) |
                                    (static_cast<std::uint8_t>(s[at + 1]) << 8));
}
std::uint32_t GetU32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}
std::uint64_t GetU64(std::string_view s, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

// Bytes from 0x80 up are refused whether char is signed (they are negative) or not.
bool Printable(char c) { return c >= 0x20 && c < 0x7f; }

// Needs a run of at least one pass, with bit 7 of its keys clear. 300 passes of keys 0x05 give the
// count 298, which is 2 * 128 + 42, and so the bytes 0x85, 0xaa, 0x02.
void AppendRun(std::string& s, const SKeyRun& run) {
  if (run.Passes == 1) {
    s += static_cast<char>(run.Keys);
    return;
  }
  s += static_cast<char>(run.Keys | LongRun);
  std::uint32_t count = run.Passes - 2;
  // The body runs at least once, so a run of two passes still writes its count, a single zero
  // byte.
  do {
    const auto group = static_cast<std::uint8_t>(count & 0x7f);
    count >>= 7;
    s += static_cast<char>(count != 0 ? group | 0x80 : group);
  } while (count != 0);
}

// The runs of `data`, which must add up to exactly `passes`.
bool DecodeRuns(std::string_view data, std::uint32_t passes, std::vector<SKeyRun>& runs,
                std::string& error) {
  runs.clear();
  std::uint64_t total = 0;
  std::size_t at = 0;
  while (at < data.size()) {
    const auto head = static_cast<std::uint8_t>(data[at++]);
    SKeyRun run{static_cast<std::uint8_t>(head & SReplay::AllKeys), 1};
    if ((head & LongRun) != 0) {
      // Five groups can carry 35 bits, so the count is gathered in 64 and only narrowed after the
      // range check below.
      std::uint64_t count = 0;
      int groups = 0;
      for (;;) {
        if (at == data.size()) {
          error = "the key data ends inside a run";
          return false;
        }
        const auto byte = static_cast<std::uint8_t>(data[at++]);
        count |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * groups);
        groups++;
        if ((byte & 0x80) == 0) {
          // A last group of zero adds nothing to the count. Refusing it, except as the only group,
          // leaves one way to write each length.
          if (byte == 0 && groups > 1) {
            error = "a run's length is not written in its shortest form";
            return false;
          }
          break;
        }
        // Reached only when the fifth byte still announces another.
        if (groups == MaxCountBytes) {
          error = "a run's length is too long";
          return false;
        }
      }
      if (count + 2 > std::numeric_limits<std::uint32_t>::max()) {
        error = "a run's length is too long";
        return false;
      }
      run.Passes = static_cast<std::uint32_t>(count + 2);
    }
    // AppendPass merges equal neighbours, so a split run did not come from it.
    if (!runs.empty() && runs.back().Keys == run.Keys) {
      error = "two neighbouring runs hold the same keys";
      return false;
    }
    // Checked after each run, so a damaged list is given up as soon as it exceeds the game's
    // length.
    total += run.Passes;
    if (total > passes) {
      error = "the key runs last longer than the game";
      return false;
    }
    runs.push_back(run);
  }
  if (total != passes) {
    error = "the key runs end before the game does";
    return false;
  }
  return true;
}

// The kind and the hand-over pass of format 2, once the passes are known.
bool DecodePractice(std::string_view bytes, SReplay& replay, std::string& error) {
  const auto kind = static_cast<std::uint8_t>(bytes[KindAt]);
  for (std::size_t i = 0; i < KindReservedBytes; i++) {
    if (bytes[KindReservedAt + i] != '\0') {
      error = "damaged (a reserved field is not zero)";
      return false;
    }
  }
  const std::uint32_t handOver = GetU32(bytes, HandOverAt);
  const auto section = static_cast<std::uint8_t>(bytes[SectionAt]);
  const auto ships = static_cast<std::uint8_t>(bytes[ShipsAt]);
  // A game that is not practice may still use this layout, but then its practice fields must all
  // be zero. The replay keeps the defaults the caller has set.
  if (kind == KindGame) {
    if (handOver != 0 || section != 0 || ships != 0) {
      error = "damaged (a game that is not practice has a hand-over)";
      return false;
    }
    return true;
  }
  // Section and ships are stored one higher, so byte 0 stands for -1, none, and passes this test;
  // byte 3 means 2.
  if (section > SReplay::MaxSection + 1) {
    error = "damaged (unknown practice section " + std::to_string(section - 1) + ")";
    return false;
  }
  if (ships > SReplay::MaxPracticeShips + 1) {
    error = "damaged (" + std::to_string(ships - 1) + " ships in reserve set, more than " +
            std::to_string(SReplay::MaxPracticeShips) + ")";
    return false;
  }
  if (kind != KindPractice) {
    error = "damaged (unknown kind of game " + std::to_string(kind) + ")";
    return false;
  }
  // With the next check this keeps the hand-over from 1 to Passes - 1, so there is at least one
  // pass on each side of it. It relies on the caller having read Passes.
  if (handOver >= replay.Passes) {
    error = "damaged (the hand-over pass " + std::to_string(handOver) +
            " is past the game's end, " + "pass " + std::to_string(replay.Passes - 1) + ")";
    return false;
  }
  if (handOver == 0) {
    error = "damaged (a practice game handed over before its first pass)";
    return false;
  }
  replay.Practice = true;
  replay.HandOverPass = handOver;
  replay.Section = section - 1;
  replay.Ships = ships - 1;
  return true;
}

}  // namespace

const char* OutcomeName(EOutcome outcome) {
  // A number outside the table, even a negative one turned huge by the cast, gets "unknown".
  const auto i = static_cast<std::size_t>(outcome);
  return i < std::size(OutcomeNames) ? OutcomeNames[i] : "unknown";
}

// Takes only the exact names above; for any other, `outcome` is left unchanged.
bool OutcomeFromName(std::string_view name, EOutcome& outcome) {
  for (std::size_t i = 0; i < std::size(OutcomeNames); i++) {
    if (name == OutcomeNames[i]) {
      outcome = static_cast<EOutcome>(i);
      return true;
    }
  }
  return false;
}

bool SReplay::AppendPass(std::uint8_t keys) {
  // Refuses the pass and changes nothing once the counter is full. A run is never longer than the
  // whole game, so its own count cannot overflow either.
  if (Passes == std::numeric_limits<std::uint32_t>::max()) return false;
  keys &= AllKeys;
  if (!Runs.empty() && Runs.back().Keys == keys) {
    Runs.back().Passes++;
  } else {
    Runs.push_back({keys, 1});
  }
  Passes++;
  return true;
}

// Cuts the run that crosses the limit: runs of 10 and 5 passes cut to 12 become 10 and 2. A limit
// past the end keeps the whole game. All other fields, such as score, outcome and hand-over, are
// copied as they are.
SReplay FirstPassesOf(const SReplay& replay, std::uint32_t passes) {
  SReplay cut = replay;
  cut.Runs.clear();
  cut.Passes = 0;
  for (const SKeyRun& run : replay.Runs) {
    if (cut.Passes >= passes) break;
    const std::uint32_t taken = std::min(run.Passes, passes - cut.Passes);
    cut.Runs.push_back({run.Keys, taken});
    cut.Passes += taken;
  }
  return cut;
}

std::string EncodeReplay(const SReplay& replay) {
  std::string keys;
  for (const SKeyRun& run : replay.Runs) AppendRun(keys, run);

  // The first format has no room for the practice fields, so a practice game is raised to the
  // format that has; other games keep their own.
  const std::uint16_t format =
      replay.Practice ? std::max(replay.Format, SReplay::PracticeFormat) : replay.Format;
  const std::size_t header = format >= SReplay::PracticeFormat ? PracticeHeaderBytes : HeaderBytes;
  // Starts as zeros, which pad a short game version and leave the reserved bytes as the decoder
  // demands.
  std::string s(header, '\0');
  std::memcpy(s.data(), Tag, sizeof Tag);
  PutU16(s, VersionAt, format);
  PutU16(s, ReservedAt, 0);
  for (std::size_t i = 0; i < replay.GameVersion.size() && i < SReplay::GameVersionBytes; i++) {
    s[GameVersionAt + i] = replay.GameVersion[i];
  }
  PutU64(s, DateAt, static_cast<std::uint64_t>(replay.Date));
  PutU32(s, ScoreAt, static_cast<std::uint32_t>(replay.Score));
  PutU32(s, PassesAt, replay.Passes);
  PutU32(s, ContinuesAt, replay.Continues);
  PutU32(s, RandStateAt, replay.RandState);
  s[OutcomeAt] = static_cast<char>(replay.Outcome);
  for (int i = 0; i < SReplay::KeyCount; i++)
    s[StartKeysAt + i] = static_cast<char>(replay.StartKeys[i]);
  PutU32(s, KeyBytesAt, static_cast<std::uint32_t>(keys.size()));
  if (header == PracticeHeaderBytes) {
    s[KindAt] = static_cast<char>(replay.Practice ? KindPractice : KindGame);
    if (replay.Practice) {
      // The -1 for none becomes 0, which DecodePractice turns back.
      s[SectionAt] = static_cast<char>(replay.Section + 1);
      s[ShipsAt] = static_cast<char>(replay.Ships + 1);
    }
    PutU32(s, HandOverAt, replay.HandOverPass);
  }
  s += keys;
  // Taken once header and runs are complete, since any later change to them would break the match.
  const std::uint32_t crc = Crc32(s);
  s.resize(s.size() + ChecksumBytes);
  PutU32(s, s.size() - ChecksumBytes, crc);
  return s;
}

// On failure `error` is set and `replay` may be partly overwritten, so the caller should use it
// only after true.
bool DecodeReplay(std::string_view bytes, SReplay& replay, std::string& error) {
  if (bytes.size() < sizeof Tag || std::memcmp(bytes.data(), Tag, sizeof Tag) != 0) {
    error = "not a replay of this game";
    return false;
  }
  // Enough bytes to read the version, which is judged before the size so that a newer layout is
  // reported as such and not as damage.
  if (bytes.size() < ReservedAt) {
    error = "cut short";
    return false;
  }
  const std::uint16_t version = GetU16(bytes, VersionAt);
  if (version > NewestFormat) {
    error = "made by a newer version of the game (replay format " + std::to_string(version) +
            "; this game reads formats 1 to " + std::to_string(NewestFormat) + ")";
    return false;
  }
  if (version < SReplay::GameFormat) {
    error = "unknown replay format " + std::to_string(version);
    return false;
  }
  const std::size_t header = version >= SReplay::PracticeFormat ? PracticeHeaderBytes : HeaderBytes;
  if (bytes.size() < header + ChecksumBytes) {
    error = "cut short";
    return false;
  }
  const std::uint32_t keyBytes = GetU32(bytes, KeyBytesAt);
  // Added up in 64 bits, so a huge key length cannot wrap round to a size that fits.
  const std::uint64_t size = std::uint64_t{header} + keyBytes + ChecksumBytes;
  if (size > bytes.size()) {
    error = "cut short";
    return false;
  }
  if (size < bytes.size()) {
    error = "has bytes after its end";
    return false;
  }
  const std::string_view covered = bytes.substr(0, bytes.size() - ChecksumBytes);
  if (Crc32(covered) != GetU32(bytes, bytes.size() - ChecksumBytes)) {
    error = "damaged (its checksum does not match)";
    return false;
  }

  // A matching checksum shows only that the bytes are as they were written, so the fields are
  // still checked one by one.
  if (GetU16(bytes, ReservedAt) != 0) {
    error = "damaged (a reserved field is not zero)";
    return false;
  }
  replay.GameVersion.clear();
  // After the first zero only zeros may follow, so text cannot resume behind the padding.
  bool padding = false;
  for (std::size_t i = 0; i < SReplay::GameVersionBytes; i++) {
    const char c = bytes[GameVersionAt + i];
    if (c == '\0') {
      padding = true;
    } else if (padding || !Printable(c)) {
      error = "damaged (the game's version is not text)";
      return false;
    } else {
      replay.GameVersion += c;
    }
  }
  replay.Date = static_cast<std::int64_t>(GetU64(bytes, DateAt));
  // The cast restores the sign of a negative score, which was stored as its unsigned bit pattern.
  replay.Score = static_cast<std::int32_t>(GetU32(bytes, ScoreAt));
  replay.Passes = GetU32(bytes, PassesAt);
  replay.Continues = GetU32(bytes, ContinuesAt);
  replay.RandState = GetU32(bytes, RandStateAt);
  const auto outcome = static_cast<std::uint8_t>(bytes[OutcomeAt]);
  if (outcome >= OutcomeCount) {
    error = "damaged (unknown outcome " + std::to_string(outcome) + ")";
    return false;
  }
  replay.Outcome = static_cast<EOutcome>(outcome);
  for (int i = 0; i < SReplay::KeyCount; i++) {
    const auto state = static_cast<std::uint8_t>(bytes[StartKeysAt + i]);
    if (state > 3) {
      error = "damaged (a key state out of range)";
      return false;
    }
    replay.StartKeys[i] = state;
  }
  if (replay.Passes == 0) {
    error = "damaged (a game of no passes)";
    return false;
  }
  // Set before DecodePractice, which changes these only for a practice game, so nothing is left
  // over from an earlier use of `replay`.
  replay.Format = version;
  replay.Practice = false;
  replay.HandOverPass = 0;
  replay.Section = -1;
  replay.Ships = -1;
  if (header == PracticeHeaderBytes && !DecodePractice(bytes, replay, error)) return false;
  std::string why;
  if (!DecodeRuns(bytes.substr(header, keyBytes), replay.Passes, replay.Runs, why)) {
    error = "damaged (" + why + ")";
    return false;
  }
  return true;
}

// A missing file gets a message of its own, and decoding errors are given the path in front; other
// reading errors are passed on as they come.
bool LoadReplay(const std::string& path, SReplay& replay, std::string& error) {
  std::string bytes;
  bool missing = false;
  if (!ReadRegularFile(path, MaxFileBytes, bytes, missing, error)) {
    if (missing) error = "no replay " + path;
    return false;
  }
  if (!DecodeReplay(bytes, replay, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// Remembers the run it stopped at, so asking for passes in rising order walks the runs just once;
// an earlier pass starts again from the first run. With runs of 10 and 5 passes, pass 12 skips the
// first, sets RunStart to 10 and answers from the second. Past the end no keys are held.
std::uint8_t CReplayKeys::At(std::uint32_t pass) {
  if (pass < RunStart) {
    Run = 0;
    RunStart = 0;
  }
  while (Run < Runs->size() && pass >= RunStart + (*Runs)[Run].Passes) {
    RunStart += (*Runs)[Run].Passes;
    Run++;
  }
  return Run < Runs->size() ? (*Runs)[Run].Keys : 0;
}

// The common CRC-32, as used by zlib and PNG, a byte at a time. The table is built on the first
// call, which the language makes safe between threads. Replays already saved depend on this
// result, so it must not change.
std::uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> Table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; i++) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return table;
  }();
  std::uint32_t crc = 0xffffffffu;
  for (char c : bytes) crc = Table[(crc ^ static_cast<std::uint8_t>(c)) & 0xff] ^ (crc >> 8);
  return crc ^ 0xffffffffu;
}
