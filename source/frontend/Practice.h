// Practice: a section of the stage or of the boss on its own, retried at
// once. Each section begins in the rules' own state where the demo game
// (data/demo.vkr) reaches it, with the score set to 0 and the ships in
// reserve the player chose: the replay theatre runs the demo hidden to that
// pass and hands the game over there, so a practice game is a replay like a
// taken-over one, never entered in the score table.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Main.h"
#include "OptionsDevice.h"
#include "PracticeTable.h"
#include "Replay.h"
#include "ReplayTheatre.h"

class CProfile;

enum EPracticeSection : int {
  SectionStage,       // the stage from its start
  SectionSquadrons,   // the stage from the first warp-in squadrons, where ships start to be lost
  SectionBoss,        // the boss from its warning: its first form
  SectionSecondForm,  // the boss's second form as it appears
  SectionCount
};

struct SPracticeSection {
  const char* Name;   // in practice.json and for shtsim --practice
  const char* Label;  // on the practice screen
  EPracticeMeasure Measure;
};
extern const SPracticeSection PracticeSections[SectionCount];
// The section of that name, or -1.
int PracticeSectionByName(std::string_view name);
inline constexpr int MaxPracticeShips = SReplay::MaxPracticeShips;

// The pass of the demo where each section begins.
struct SSectionStarts {
  std::uint32_t Pass[SectionCount] = {};
};
// Plays the demo hidden once on `window` and finds where each section begins;
// false, with the reason, when the demo does not reach one.
bool FindSectionStarts(const SReplay& demo, CPlatformBackend& window, SSectionStarts& starts,
                       std::string& why);

// What the practice screen chose.
struct SPracticeChoice {
  int Section = SectionBoss;
  int Ships = 2;          // in reserve, 0 to MaxPracticeShips
  bool AutoRetry = true;  // a lost ship starts the section again at once
  bool operator==(const SPracticeChoice&) const = default;
};

// A section practised until the player goes back to the practice screen (or
// the game ends, or the window closes): the theatre over the demo, and the
// hooks of practice riding along: the RETRY key, the retry on a lost ship,
// the pause's second line, and the section's result for practice.json.
class CPracticeRun final : public CFrameHooks {
 public:
  // The player's keys beyond the game's seven: RETRY, and fire in the pause.
  struct SKeys {
    int RetryScancode = -1;
    int RetryPad = -1;
    std::string RetryName = "R";  // as the hints name it
    std::string FireName = "Z";
  };

  // `demo` and `profile` (may be null: nothing kept) must outlive the run;
  // `controls` (none in shtsim) gives the RETRY key's presses.
  CPracticeRun(const SReplay& demo, CPlatformBackend& window, COptionsDevice* controls,
               CProfile* profile, CReplayTheatre::CClock clock, const SSectionStarts& starts,
               const SPracticeChoice& choice, SKeys keys);

  // Runs it; WinMain's status. `overlays` ride along after practice's hooks.
  int Run(std::initializer_list<CFrameHooks*> overlays = {});
  // Attempts begun, the first included.
  int Attempts() const { return Tries; }
  const CReplayTheatre& Theatre() const { return Stage; }
  CReplayTheatre& Theatre() { return Stage; }

  void Started() override;
  void BeforeKeys() override;
  void AfterMove() override;
  void AfterDraw() override;
  void Stopping() override;

 private:
  // The attempt's result so far is final: kept when it is one.
  void Settle();
  // Keeps `value` as the attempt's result.
  void Keep(std::int64_t value);
  void RetryNow();

  COptionsDevice* Controls;
  CProfile* Profile;
  CReplayTheatre::CClock Clock;
  SPracticeChoice Choice;
  SKeys Keys;
  CReplayTheatre Stage;

  int Tries = 0;
  bool InAttempt = false;  // the player has the game and its attempt is not over
  bool Settled = false;    // this attempt's result is taken (or it has none)
  std::int32_t ScoreBefore = 0;
  std::int32_t BossTimeBefore = 0;
  std::vector<SPress> Presses;
};
