/*
 * Plays a recorded game back pass by pass: Started restores the random state and the key states,
 * BeforeKeys looks up the pass's keys, and AfterMove counts the pass and decides when playback is
 * done.
 */
#include "ReplayPlayer.h"

#include "ShtGame.h"

CReplayPlayer::CReplayPlayer(const SReplay& replay) : Replay(replay), Cursor(replay.Runs) {}

void CReplayPlayer::Started() {
  GameRandState = Replay.RandState;
  for (int i = 0; i < KEY_COUNT; i++) KeyState[i] = Replay.StartKeys[i];
  Watch.Reset();
  Pass = 0;
  PassKeys = 0;
  Done = false;
}

void SetPracticeStart(int ships) {
  Game->Score = 0;
  Game->Lives = ships;
}

void CReplayPlayer::BeforeKeys() {
  // Done ahead of Watch.BeforePass, so the watcher meets the hand-over pass with the new score and
  // ships.
  if (Replay.Ships >= 0 && Pass == Replay.HandOverPass) SetPracticeStart(Replay.Ships);
  Watch.BeforePass();
  PassKeys = Cursor.At(Pass);
}

void CReplayPlayer::AfterMove() {
  Watch.AfterMove();
  Pass++;
  if (Watch.Ended() || Pass >= Replay.Passes) Done = true;
}

void CReplayPlayer::Stopping() { Watch.Stopping(); }

bool CReplayPlayer::Verified() const {
  const SGameResult& r = Watch.Result();
  return r.Score == Replay.Score && r.Outcome == Replay.Outcome &&
         r.Continues == Replay.Continues && r.Passes == Replay.Passes;
}
