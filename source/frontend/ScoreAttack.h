// What rides along with play: every game recorded and, when it ends, saved in
// the profile's table and replays and in a folder of replays, and the best
// games shown on the title.
#pragma once

#include "Main.h"
#include "Profile.h"
#include "ReplayRecorder.h"

class CScoreAttack final : public CFrameHooks {
 public:
  // Either may be null: no profile keeps no table and draws nothing on the
  // title; no folder saves no extra copies.
  CScoreAttack(CProfile* profile, CReplayFolder* folder,
               CReplayRecorder::CClock clock = WallClockSeconds);

  // The frame loop runs again on the same window (after practice): the table
  // is read as the first run starts only, and no run waits for the saver at
  // its end; the profile's own end does.
  void KeepAcrossRuns() { AcrossRuns = true; }

  void Started() override;
  void BeforeKeys() override { Recorder.BeforeKeys(); }
  bool MovesGame() override;
  void AfterMove() override;
  void AfterDraw() override;
  void Stopping() override;

  // The wall clock, for replays' dates only; the rules never see it.
  static std::int64_t WallClockSeconds();

 private:
  void Keep(const SReplay& replay);

  CProfile* Profile;
  CReplayFolder* Folder;
  CReplayRecorder Recorder;
  bool AcrossRuns = false;
  bool Loaded = false;
};
