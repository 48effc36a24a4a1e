// Records every game the frame loop plays: the state at START, the keys of
// each pass, and the outcome, ready to be saved when the game ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "GameWatcher.h"
#include "Replay.h"

class CReplayRecorder {
 public:
  // Seconds since 1970 UTC, read when a game begins; only a replay's date.
  using CClock = std::function<std::int64_t()>;
  explicit CReplayRecorder(CClock clock);

  // A new run of the frame loop: nothing in play.
  void Started();
  // Before the pass reads its keys: keeps the state a game begun in this pass starts from.
  void BeforeKeys();
  // The pass has read its keys.
  void KeysRead();
  // After the game has moved: the replay of a game that ended in this pass.
  std::optional<SReplay> AfterMove();
  // The loop has ended: the replay of a game still in play, as quit.
  std::optional<SReplay> Stopping();

  const CGameWatcher& Watcher() const { return Watch; }

 private:
  std::optional<SReplay> Finish();

  CClock Clock;
  CGameWatcher Watch;
  SReplay Replay;
  std::uint32_t RandStateBefore = 0;
  std::uint8_t KeysBefore[SReplay::KeyCount] = {};
  std::uint8_t KeysDown = 0;  // the keys down in this pass
};

// The keys down in the pass that has just read them, bit i for KeyState index i.
std::uint8_t KeysDownNow();

// The version of the game a replay made now names.
const char* ThisGameVersion();
