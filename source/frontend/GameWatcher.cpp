#include "GameWatcher.h"

#include <limits>

#include "Enemy.h"
#include "Player.h"
#include "Scene.h"
#include "ShtGame.h"

namespace {
constexpr std::int64_t BossFormPoints =
    5000;  // what a form of the boss scores at the least (Enemy.cpp)
const char* const MarkNames[MarkCount] = {"ship_lost",   "continue", "boss",
                                          "second_form", "end",      "hand_over"};
}  // namespace

const char* MarkName(EMark mark) {
  const auto i = static_cast<std::size_t>(mark);
  return i < std::size(MarkNames) ? MarkNames[i] : "unknown";
}

void CGameWatcher::Reset() { *this = CGameWatcher(); }

CGameWatcher::SScenes CGameWatcher::Look() {
  SScenes seen;
  const CTaskList* list = Game->SceneList;
  // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): a ring has no null links
  for (const CTask* t = list->ActiveHead->Next; t != list->ActiveHead; t = t->Next) {
    seen.Title = seen.Title || dynamic_cast<const CTitle*>(t) != nullptr;
    seen.Ready = seen.Ready || dynamic_cast<const CReady*>(t) != nullptr;
    seen.Continue = seen.Continue || dynamic_cast<const CContinue*>(t) != nullptr;
    seen.StageClear = seen.StageClear || dynamic_cast<const CStageClear*>(t) != nullptr;
    seen.GameOver = seen.GameOver || dynamic_cast<const CGameOver*>(t) != nullptr;
    seen.Warning = seen.Warning || dynamic_cast<const CWaning*>(t) != nullptr;
  }
  return seen;
}

bool CGameWatcher::SecondFormShown() {
  const CTaskList* list = Game->EnemyList;
  // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): a ring has no null links
  for (const CTask* t = list->ActiveHead->Next; t != list->ActiveHead; t = t->Next) {
    if (dynamic_cast<const CHig2*>(t) != nullptr) return true;
  }
  return false;
}

void CGameWatcher::BeforePass() {
  Before = Look();
  ShipInPlayBefore = dynamic_cast<const CNormalMyShip*>(Game->MyShip) != nullptr;
  BossTimeBefore = Game->BossTime;
  ScoreBefore = Game->Score;
}

// Each half of the boss's second form reads the clock and takes one off it in
// its Move, and the half that ends the fight ends it with the reading it took:
// 0 or more means beaten, less means the clock ran out. At most two halves
// read the clock in a pass, so a clock of 1 or more before the pass means
// beaten and one below 0 timed out. At exactly 0 either can happen: a timeout
// leaves the halves retreating (CHig3), which nothing else makes, and scores
// nothing, while beating a half scores at least BossFormPoints.
bool CGameWatcher::BossBeaten() const {
  if (BossTimeBefore >= 1) return true;
  if (BossTimeBefore < 0) return false;
  const CTaskList* list = Game->EnemyList;
  // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): a ring has no null links
  for (const CTask* t = list->ActiveHead->Next; t != list->ActiveHead; t = t->Next) {
    if (dynamic_cast<const CHig3*>(t) != nullptr) return false;
  }
  // No retreating half: beaten, unless the enemy pool was too full to make one.
  return static_cast<std::int64_t>(Game->Score) - ScoreBefore >= BossFormPoints;
}

void CGameWatcher::AfterMove() {
  BeganNow = false;
  EndedNow = false;
  MarksNow = 0;
  const SScenes now = Look();
  // START deletes the title and makes "Get Ready" in the same Move.
  if (!Playing && Before.Title && now.Ready) {
    Playing = true;
    BeganNow = true;
    Decided = false;
    BossComing = false;
    Current = SGameResult();
  }
  if (!Playing) return;

  // A replay counts passes in 32 bits, some two years of play; the count stops there.
  if (Current.Passes != std::numeric_limits<std::uint32_t>::max()) Current.Passes++;
  Current.Score = Game->Score;
  // A countdown ends by Z (three ships again), by running out (GAMEOVER, no
  // ships) or under the ending or the title (no ships either).
  if (Before.Continue && !now.Continue && Game->Lives > 0) {
    Current.Continues++;
    Mark(EMark::Continue);
  }
  // Only a hit takes the ship in play away, but the return to the title clears it too.
  if (ShipInPlayBefore && Game->MyShip == nullptr && !now.Title) Mark(EMark::ShipLost);
  if (now.Warning && !Before.Warning) {
    Mark(EMark::Boss);
    BossComing = true;
  }
  // The enemies are walked only while the boss is coming: its first form
  // fights alone, so the walk is short.
  if (BossComing && SecondFormShown()) {
    Mark(EMark::SecondForm);
    BossComing = false;
  }
  if (!Decided && now.StageClear && !Before.StageClear) {
    Decided = true;
    Current.Outcome = BossBeaten() ? EOutcome::Ending : EOutcome::Timeout;
    Mark(EMark::End);
  }
  if (!Decided && now.GameOver && !Before.GameOver) {
    Decided = true;
    Current.Outcome = EOutcome::GameOver;
    Mark(EMark::End);
  }
  if (!BeganNow && now.Title) {
    // Only GAMEOVER and the ending lead back to the title.
    if (!Decided) {
      Current.Outcome = EOutcome::GameOver;
      Mark(EMark::End);
    }
    Playing = false;
    EndedNow = true;
  }
}

void CGameWatcher::Stopping() {
  BeganNow = false;
  EndedNow = false;
  MarksNow = 0;
  if (!Playing) return;
  if (!Decided) Current.Outcome = EOutcome::Quit;
  Playing = false;
  EndedNow = true;
}
