// A replay watched as in a theatre: paused, stepped a pass at a time, slowed
// down or hurried, sought anywhere, with a timeline of its marks and the
// replay's keys shown; and taken over by the player from any pass, which
// makes it a practice game recorded as a replay of its own.
//
// A seek runs the game again from the replay's start (its random state and
// keys) up to the pass sought, without drawing or sound, through the frame
// loop itself: the loop ends, starts again on the same window, and the
// theatre's backend hides the passes on the way (CTheatreBackend). Nothing of
// the rules is copied or kept.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GameWatcher.h"
#include "InputDisplay.h"
#include "Main.h"
#include "OptionsDevice.h"
#include "Replay.h"
#include "ReplayPlayer.h"
#include "TheatreBackend.h"

class CProfile;

// A place on the timeline: the pass that brought it.
struct SMark {
  std::uint32_t Pass = 0;
  EMark Kind = EMark::End;
  bool operator==(const SMark&) const = default;
};

class CReplayTheatre final : public CFrameHooks, private CTheatreBackend::CDirector {
 public:
  // The speeds from slowest to fastest, as passes played per refresh: a
  // slower one shows each pass for several refreshes, a faster one plays
  // several passes for each it shows.
  enum ESpeed : int { Quarter, Half, Normal, Double, Fourfold, Eightfold, SpeedCount };

  using CClock = std::function<std::int64_t()>;  // seconds since 1970 UTC, a practice game's date

  // `replay` must outlive the theatre. `window` is the real backend; the
  // viewer's keys come from `controls` (none in shtsim), and a practice game
  // is kept in `profile` (not kept without one).
  CReplayTheatre(const SReplay& replay, CPlatformBackend& window, COptionsDevice* controls,
                 CProfile* profile, CClock clock);

  // Before Run: play the whole replay hidden once first, for its marks.
  void ReadMarksFirst();
  // Before Run: only that; the run ends once the marks are read.
  void ReadMarksOnly();
  // Runs the frame loop under the theatre's backend and hooks, starting the
  // game again for every seek, until the viewer stops, the replay ends or a
  // practice game ends; WinMain's status. `overlays` ride along after the
  // theatre's own hooks (what the player's settings draw over the game).
  int Run(const std::vector<CFrameHooks*>& overlays = {});

  // Goes to pass `pass` (0 is START's) at the next pass: false, with the
  // reason, while the replay is still being read, after a take-over, or past
  // the replay's last pass.
  bool Seek(std::uint32_t pass, std::string& why);
  // Hands the game to the player at the pass in progress, which must be
  // paused: false, with the reason, otherwise or when no game is in play.
  bool TakeOver(std::string& why);
  // Before Run, instead of watching: a practice section. The replay (the
  // demo) runs hidden to `pass`, where the game is handed over at once with
  // the score set to 0 and `ships` in reserve, as the practice game records
  // (its `section`); `label` is shown over the field meanwhile.
  void StartSection(std::uint32_t pass, int section, int ships, std::string label);
  // In a section's practice: keeps the game so far and starts the section
  // again at the next pass.
  void Retry();
  // Keeps a practice game so far and ends the run at the next pass.
  void Stop();
  // Every practice game, once it has ended, is also handed to `keep`.
  void AlsoKeepPracticeIn(std::function<void(const SReplay&)> keep) { KeepAlso = std::move(keep); }
  void SetPaused(bool paused);
  // One pass forward, staying paused.
  void StepForward();
  void SetSpeed(int speed);

  bool Paused() const { return Pausing; }
  int Speed() const { return CurrentSpeed; }
  // The pass in progress, or the next to play between passes.
  std::uint32_t Pass() const { return Player.Passes(); }
  // The game pass the last shown pass drew: for a held pass, the last that moved.
  std::uint32_t ShownPass() const { return DrawnPass; }
  bool Reading() const { return Phase == EPhase::Reading; }
  bool MarksRead() const { return MarksKnown; }
  const std::vector<SMark>& Marks() const { return TimelineMarks; }
  // The replay has played to its end (not after a take-over).
  bool Finished() const { return !TakenOver() && Player.Finished(); }
  bool TakenOver() const { return Phase == EPhase::Practice || Phase == EPhase::PracticeOver; }
  // The player has the game: after a take-over or a section's start.
  bool Practising() const { return Phase == EPhase::Practice; }
  // The practice game as recorded so far: whole once it has ended.
  const std::optional<SReplay>& PracticeGame() const { return Practice; }
  // Where the practice game was kept in the profile, once it has ended.
  const std::string& PracticeKeptAs() const { return PracticePath; }
  const CReplayPlayer& Played() const { return Player; }
  const SReplay& Watched() const { return Replay; }
  CTheatreBackend& Backend() { return Window; }

  void Started() override;
  void BeforeKeys() override;
  bool MovesGame() override;
  void AfterMove() override;
  void AfterDraw() override;
  void Stopping() override;

 private:
  enum class EPhase : std::uint8_t { Reading, Seeking, Watching, Practice, PracticeOver };

  bool CatchingUp() const override;
  ENext BeginPass() override;
  std::uint32_t GamePass() const override { return Player.Passes(); }
  bool ReplayKeys(std::uint8_t& keys) const override;

  ENext BeginWatchedPass();
  // The practice game begins at the pass in progress, its first passes the replay's.
  void HandOver();
  void TakeControls();
  // The pass in progress, or the one a seek asked for is going to.
  std::uint32_t Heading() const;
  // Seeks by `seconds` of the game from there.
  void SeekBy(int seconds);
  // The pass a mark is sought at: a moment before it, to see it come.
  static std::uint32_t SeekPoint(const SMark& mark);
  void SeekMark(bool next);
  void ShowControls();
  void KeepPractice();
  void DrawOverlay() const;
  void DrawTimeline() const;

  const SReplay& Replay;
  COptionsDevice* Controls;
  CProfile* Profile;
  CClock Clock;
  CTheatreBackend Window;
  CReplayPlayer Player;

  EPhase Phase = EPhase::Watching;
  std::uint32_t Target = 0;             // the pass a seek runs to
  std::optional<std::uint32_t> Sought;  // a seek asked for, made at the next pass
  bool MarksKnown = false;
  bool OnlyMarks = false;
  std::vector<SMark> TimelineMarks;

  bool Pausing = false;
  bool StepPending = false;
  bool StopAsked = false;
  int CurrentSpeed = Normal;
  bool Hurried = false;          // Tab held: four times as fast
  int Cadence = 0;               // refreshes into the current slow or fast group
  bool HoldingThisPass = false;  // the pass in progress shows the game without moving it
  std::int32_t KeysHeld[KEY_COUNT] = {};
  std::uint32_t DrawnPass = 0;
  int ControlsLeft = 0;  // shown passes the controls stay up
  EInputPlace InputPlace = EInputPlace::Panel;
  std::string Note;  // why a control did nothing, shown with the controls
  std::vector<SPress> Presses;

  // A section being practised: where it starts and what it sets.
  struct SSection {
    std::uint32_t Pass = 0;
    int Section = 0;
    int Ships = 0;
    std::string Label;
  };
  std::optional<SSection> SectionStart;

  std::optional<SReplay> Practice;
  std::function<void(const SReplay&)> KeepAlso;
  std::uint8_t PracticeKeys = 0;  // the player's keys in the pass in progress
  std::string PracticePath;
};
