/*
 * Passes the frame loop's hooks to the recorder and stores each finished replay it hands back. A
 * replay can come out of AfterMove or Stopping, and both go through Keep, which fills the profile
 * and the folder independently of each other.
 */
#include "ScoreAttack.h"

#include <ctime>
#include <utility>

#include "TitleScores.h"

CScoreAttack::CScoreAttack(CProfile* profile, CReplayFolder* folder, CReplayRecorder::CClock clock)
    : Profile(profile), Folder(folder), Recorder(std::move(clock)) {}

std::int64_t CScoreAttack::WallClockSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

void CScoreAttack::Started() {
  Recorder.Started();
  if (Profile == nullptr || (AcrossRuns && Loaded)) return;
  Profile->Load();
  Loaded = true;
}

bool CScoreAttack::MovesGame() {
  Recorder.KeysRead();
  return true;
}

void CScoreAttack::AfterMove() {
  if (auto replay = Recorder.AfterMove()) Keep(*replay);
}

void CScoreAttack::AfterDraw() {
  if (Profile != nullptr && TitleShown()) DrawTitleScores(Profile->Table());
}

void CScoreAttack::Stopping() {
  // A replay handed back as the run stops has to reach the profile before the flush below.
  if (auto replay = Recorder.Stopping()) Keep(*replay);
  // Every game of the run is on the disk before the program goes.
  if (Profile != nullptr && !AcrossRuns) Profile->Flush();
}

void CScoreAttack::Keep(const SReplay& replay) {
  if (Profile != nullptr) Profile->SaveGame(replay);
  if (Folder != nullptr) Folder->Save(replay);
}
