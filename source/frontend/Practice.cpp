#include "Practice.h"

#include <utility>
#include <vector>

#include "Platform.h"
#include "Profile.h"
#include "Scene.h"
#include "SceneQuery.h"
#include "ShtGame.h"

const SPracticeSection PracticeSections[SectionCount] = {
    {"stage", "STAGE", EPracticeMeasure::Score},
    {"squadrons", "SQUADRONS", EPracticeMeasure::Score},
    {"boss", "BOSS", EPracticeMeasure::ClockLeft},
    {"second_form", "SECOND FORM", EPracticeMeasure::ClockLeft},
};

namespace {

// The stage's clock as its third phase begins, where the squadrons begin to
// warp in across the field (Scene.cpp: three phases of 600 frames).
constexpr std::int32_t SquadronsFrom = 1200;
// The stage begins as the pass after START's: "Get Ready" on.
constexpr std::uint32_t StageFrom = 1;

// Under "ESC: RESUME", the pause's hint line.
constexpr int PauseLineX = 200;
constexpr int PauseLineY = 362;
const std::uint32_t PauseLineColour = ColorOf(255, 255, 0);

// Watches the demo being read for the pass where the squadrons begin.
class CSectionFinder final : public CFrameHooks {
 public:
  explicit CSectionFinder(const CReplayTheatre& reader) : Reader(reader) {}

  void AfterMove() override {
    if (Squadrons != 0) return;
    const CTaskList* scenes = Game->SceneList;
    // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): a ring has no null links
    for (const CTask* t = scenes->ActiveHead->Next; t != scenes->ActiveHead; t = t->Next) {
      const auto* stage = dynamic_cast<const CStage*>(t);
      // Its clock has reached the squadrons: the next pass is theirs.
      if (stage != nullptr && stage->Counter == SquadronsFrom) Squadrons = Reader.Pass();
    }
  }

  std::uint32_t Squadrons = 0;

 private:
  const CReplayTheatre& Reader;
};

}  // namespace

int PracticeSectionByName(std::string_view name) {
  for (int i = 0; i < SectionCount; i++) {
    if (name == PracticeSections[i].Name) return i;
  }
  return -1;
}

bool FindSectionStarts(const SReplay& demo, CPlatformBackend& window, SSectionStarts& starts,
                       std::string& why) {
  CReplayTheatre reader(demo, window, nullptr, nullptr, [] { return std::int64_t{0}; });
  reader.Backend().KeepWindowOnStop();
  reader.ReadMarksOnly();
  CSectionFinder finder(reader);
  reader.Run({&finder});
  SSectionStarts found;
  found.Pass[SectionStage] = StageFrom;
  found.Pass[SectionSquadrons] = finder.Squadrons;
  // The boss's sections begin as the pass after the one that brought the
  // warning or the second form: what the demo scored for the first form stays its own.
  for (const SMark& mark : reader.Marks()) {
    if (mark.Kind == EMark::Boss && found.Pass[SectionBoss] == 0) {
      found.Pass[SectionBoss] = mark.Pass + 1;
    }
    if (mark.Kind == EMark::SecondForm && found.Pass[SectionSecondForm] == 0) {
      found.Pass[SectionSecondForm] = mark.Pass + 1;
    }
  }
  for (int i = 0; i < SectionCount; i++) {
    if (found.Pass[i] == 0 || found.Pass[i] >= demo.Passes) {
      why = std::string("the demo game does not reach the practice section ") +
            PracticeSections[i].Name;
      return false;
    }
  }
  starts = found;
  return true;
}

CPracticeRun::CPracticeRun(const SReplay& demo, CPlatformBackend& window, COptionsDevice* controls,
                           CProfile* profile, CReplayTheatre::CClock clock,
                           const SSectionStarts& starts, const SPracticeChoice& choice, SKeys keys)
    : Controls(controls),
      Profile(profile),
      Clock(clock),
      Choice(choice),
      Keys(std::move(keys)),
      Stage(demo, window, controls, profile, std::move(clock)) {
  Stage.Backend().KeepWindowOnStop();
  Stage.StartSection(starts.Pass[choice.Section], choice.Section, choice.Ships,
                     std::string("PRACTICE: ") + PracticeSections[choice.Section].Label + "   " +
                         Keys.RetryName + ": RETRY");
}

int CPracticeRun::Run(std::initializer_list<CFrameHooks*> overlays) {
  std::vector<CFrameHooks*> hooks{this};
  hooks.insert(hooks.end(), overlays.begin(), overlays.end());
  return Stage.Run(hooks);
}

void CPracticeRun::Started() { InAttempt = false; }

void CPracticeRun::BeforeKeys() {
  if (!Stage.Practising()) return;
  if (!InAttempt) {
    InAttempt = true;
    Settled = false;
    Tries++;
  }
  ScoreBefore = Game->Score;
  BossTimeBefore = Game->BossTime;
  if (Controls == nullptr) return;
  Controls->TakePresses(Presses);
  for (const SPress& press : Presses) {
    if (press.Code == (press.Pad ? Keys.RetryPad : Keys.RetryScancode)) {
      RetryNow();
      return;
    }
  }
}

void CPracticeRun::AfterMove() {
  if (!InAttempt) return;
  const CGameWatcher& watch = Stage.Played().Watcher();
  const SPracticeSection& section = PracticeSections[Choice.Section];
  // A stage section's part ends at the boss's warning; the game plays on.
  if (section.Measure == EPracticeMeasure::Score && watch.Marked(EMark::Boss)) Settle();
  // The first form beaten scores as it goes (out of time, the second form
  // comes with nothing scored); its clock is the one read before its last Move.
  if (Choice.Section == SectionBoss && watch.Marked(EMark::SecondForm)) {
    if (Game->Score > ScoreBefore && BossTimeBefore >= 0) Keep(BossTimeBefore);
    Settled = true;
  }
  if (Choice.Section == SectionSecondForm && watch.Marked(EMark::End)) {
    if (watch.Result().Outcome == EOutcome::Ending) Keep(BossTimeBefore);
    Settled = true;
  }
  if (watch.Ended()) {
    // The theatre ends the run with the game: back to the practice screen.
    Settle();
    InAttempt = false;
    return;
  }
  if (Choice.AutoRetry && watch.Marked(EMark::ShipLost)) {
    RetryNow();
    return;
  }
  if (HasScene<CPause>() && KeyState[KEY_Z] == KEY_PUSH) {
    Settle();
    InAttempt = false;
    Stage.Stop();
  }
}

void CPracticeRun::AfterDraw() {
  if (!InAttempt || !HasScene<CPause>()) return;
  DrawTextFormatted(PauseLineX, PauseLineY, PauseLineColour, "%s: BACK TO PRACTICE",
                    Keys.FireName.c_str());
}

void CPracticeRun::Stopping() {
  // The window closed (a retry or a stop has settled already).
  if (InAttempt && !Stage.Backend().Restarting()) Settle();
}

void CPracticeRun::RetryNow() {
  Settle();
  InAttempt = false;
  Stage.Retry();
}

void CPracticeRun::Settle() {
  if (Settled) return;
  Settled = true;
  if (PracticeSections[Choice.Section].Measure == EPracticeMeasure::Score) Keep(Game->Score);
}

void CPracticeRun::Keep(std::int64_t value) {
  Settled = true;
  if (Profile == nullptr) return;
  Profile->SavePracticeBest(SPracticeBest{PracticeSections[Choice.Section].Name,
                                          PracticeSections[Choice.Section].Measure, value,
                                          Clock()});
}
