// A recorded game: the state it started from, the keys of every pass from the
// pass where START was chosen to the pass where it ended, and how it ended.
// The file format is described in docs/replays.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How a game ended.
enum class EOutcome : std::uint8_t {
  Ending = 0,    // the boss was beaten: the stage clear and the ending follow
  Timeout = 1,   // the boss's clock ran out: the stage clear and the ending follow as well
  GameOver = 2,  // GAMEOVER, the continue not taken
  Quit = 3,      // the window was closed (or the run stopped) before the game was decided
};
inline constexpr int OutcomeCount = 4;

// "ending", "timeout", "gameover" or "quit".
const char* OutcomeName(EOutcome outcome);
// False for any other name.
bool OutcomeFromName(std::string_view name, EOutcome& outcome);

// The seven keys of one pass, bit i for KeyState index i, held for Passes passes.
struct SKeyRun {
  std::uint8_t Keys = 0;
  std::uint32_t Passes = 0;
  bool operator==(const SKeyRun&) const = default;
};

struct SReplay {
  static constexpr std::size_t GameVersionBytes = 16;  // the field's size in the file
  static constexpr int KeyCount = 7;
  static constexpr std::uint8_t AllKeys = 0x7f;
  // The file layouts this game reads: 1 for a game, 2 also for a practice game.
  static constexpr std::uint16_t GameFormat = 1;
  static constexpr std::uint16_t PracticeFormat = 2;

  // The layout it was read in or is to be written in; a practice game is
  // always written in PracticeFormat.
  std::uint16_t Format = GameFormat;

  std::string GameVersion;  // printable ASCII, at most 16 bytes
  std::int64_t Date = 0;    // seconds since 1970-01-01 UTC when START was chosen
  std::int32_t Score = 0;
  EOutcome Outcome = EOutcome::Quit;
  std::uint32_t Continues = 0;
  std::uint32_t Passes = 0;               // the sum of the runs' passes
  std::uint32_t RandState = 1;            // GameRandState as the START pass began
  std::uint8_t StartKeys[KeyCount] = {};  // KeyState as the START pass began, each 0 to 3
  std::vector<SKeyRun> Runs;              // neighbours never hold the same keys
  // A game taken over from a replay: the replay's keys up to HandOverPass,
  // the player's from there on. Never in the score table.
  bool Practice = false;
  std::uint32_t HandOverPass = 0;  // 1 to Passes - 1 for practice, 0 otherwise
  // A practice section's start: which section (0 to MaxSection), and the
  // ships in reserve set, with the score set to 0, as the hand-over pass
  // began; -1 for a game taken over as it stood.
  std::int8_t Section = -1;
  std::int8_t Ships = -1;
  static constexpr int MaxSection = 15;
  static constexpr int MaxPracticeShips = 5;

  // One more pass with these keys; false (and nothing added) once Passes is
  // at its largest.
  bool AppendPass(std::uint8_t keys);
  bool operator==(const SReplay&) const = default;
};

// The whole file.
std::string EncodeReplay(const SReplay& replay);
// The same game cut after its first `passes` passes (at least 1, at most all
// of them), outcome and score left as they were.
SReplay FirstPassesOf(const SReplay& replay, std::uint32_t passes);
// Reads a whole file strictly: a wrong tag, a newer or unknown format version,
// a short or long file, a wrong checksum or any field out of range is refused
// with a one-line reason in `error`, and `replay` is then left unspecified.
bool DecodeReplay(std::string_view bytes, SReplay& replay, std::string& error);
// Reads and decodes a file; `error` names the file.
bool LoadReplay(const std::string& path, SReplay& replay, std::string& error);

// The keys of pass after pass, for playing a replay back. Passes are asked
// for in order; asking for the same pass again is fine.
class CReplayKeys {
 public:
  explicit CReplayKeys(const std::vector<SKeyRun>& runs) : Runs(&runs) {}
  // The keys of pass `pass` (0 for the first); none past the last pass.
  std::uint8_t At(std::uint32_t pass);

 private:
  const std::vector<SKeyRun>* Runs;
  std::size_t Run = 0;         // the run holding pass RunStart onwards
  std::uint64_t RunStart = 0;  // the first pass of Run
};

// CRC-32 as zlib and PNG compute it.
std::uint32_t Crc32(std::string_view bytes);
