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
};
