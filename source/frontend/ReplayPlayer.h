// Plays a replay back: the game starts from the recorded state and every pass
// reads the recorded keys, until the game ends or the recorded passes run out.
// Nothing is recorded meanwhile.
#pragma once

#include <cstdint>

#include "GameWatcher.h"
#include "Main.h"
#include "Replay.h"

// What a practice section sets as its hand-over pass begins: the score to 0
// and the ships in reserve, in the rules' own state.
void SetPracticeStart(int ships);

class CReplayPlayer final : public CFrameHooks {
 public:
  // `replay` must outlive the player.
  explicit CReplayPlayer(const SReplay& replay);

  void Started() override;
  void BeforeKeys() override;
  void AfterMove() override;
  void Stopping() override;

  // The recorded keys of the pass in progress, bit i for KeyState index i.
  std::uint8_t Keys() const { return PassKeys; }
  // The passes played so far: the pass in progress, counted from START's.
  std::uint32_t Passes() const { return Pass; }
  // The game has ended, or every recorded pass has been played.
  bool Finished() const { return Done; }
  // The game as played back.
  const SGameResult& Result() const { return Watch.Result(); }
  const CGameWatcher& Watcher() const { return Watch; }
  // Whether score, outcome, continues and passes came out as recorded.
  bool Verified() const;

 private:
  const SReplay& Replay;
  CReplayKeys Cursor;
  CGameWatcher Watch;
  std::uint32_t Pass = 0;  // passes played so far
  std::uint8_t PassKeys = 0;
  bool Done = false;
};
