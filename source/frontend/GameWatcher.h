// Follows the frame loop from outside the rules and tells when a game begins,
// how it goes and when and how it ends, by looking at the scenes, the score,
// the ships in reserve and the boss's clock between passes. It changes nothing.
#pragma once

#include <cstdint>

#include "Replay.h"

// What a pass brought that a viewer may want to find again on a replay's timeline.
enum class EMark : std::uint8_t {
  ShipLost,    // the ship in play was destroyed
  Continue,    // a continue was taken
  Boss,        // the boss's warning began
  SecondForm,  // the boss's second form appeared
  End,         // the game was decided: the stage clear or GAMEOVER
  HandOver,    // a practice game: the player took over from the replay
};
inline constexpr int MarkCount = 6;
// "ship_lost", "continue", "boss", "second_form", "end" or "hand_over".
const char* MarkName(EMark mark);

struct SGameResult {
  std::int32_t Score = 0;
  EOutcome Outcome = EOutcome::Quit;
  std::uint32_t Continues = 0;
  std::uint32_t Passes = 0;  // from the pass where START was chosen to the last, both counted
  bool operator==(const SGameResult&) const = default;
};

class CGameWatcher {
 public:
  // A new run of the frame loop: no game yet.
  void Reset();
  // Before the pass's keys are read.
  void BeforePass();
  // After the game has moved in that pass.
  void AfterMove();
  // The loop has ended: a game still in play ends here.
  void Stopping();

  bool InGame() const { return Playing; }
  // Whether START was chosen in the last pass; the game's first pass is that one.
  bool Began() const { return BeganNow; }
  // Whether the game ended in the last pass or at Stopping.
  bool Ended() const { return EndedNow; }
  // Whether the last pass of a game in play brought that mark (never HandOver).
  bool Marked(EMark mark) const { return (MarksNow & (1u << static_cast<unsigned>(mark))) != 0; }
  // The game in play, or the one that ended last.
  const SGameResult& Result() const { return Current; }

 private:
  // The scenes in SceneList that matter here.
  struct SScenes {
    bool Title = false;
    bool Ready = false;
    bool Continue = false;
    bool StageClear = false;
    bool GameOver = false;
    bool Warning = false;
  };
  static SScenes Look();
  // In the pass the stage clear appeared: whether the boss was beaten rather
  // than timed out.
  bool BossBeaten() const;

  void Mark(EMark mark) { MarksNow |= 1u << static_cast<unsigned>(mark); }
  // Whether the boss's second form is in EnemyList.
  static bool SecondFormShown();

  SScenes Before;
  bool ShipInPlayBefore = false;  // a ship that bullets can destroy
  bool BossComing = false;        // the warning began and the second form is not yet seen
  unsigned MarksNow = 0;
  std::int32_t BossTimeBefore = 0;
  std::int32_t ScoreBefore = 0;
  bool Playing = false;
  bool Decided = false;  // the outcome is known; later events do not change it
  bool BeganNow = false;
  bool EndedNow = false;
  SGameResult Current;
};
