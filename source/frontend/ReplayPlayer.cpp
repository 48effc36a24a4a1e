#include "ReplayPlayer.h"

namespace {
// The frame loop paces a pass to 16 ms; held Tab paces it to a quarter of that
// and shows one pass in four, so that a slow picture does not hold it back.
constexpr int FastSpeed = 4;
constexpr int PassMilliseconds = 16;
constexpr int FastSleepCut = PassMilliseconds - PassMilliseconds / FastSpeed;
}  // namespace

CReplayPlayer::CReplayPlayer(const SReplay& replay) : Replay(replay), Cursor(replay.Runs) {}

void CReplayPlayer::Started() {
  GameRandState = Replay.RandState;
  for (int i = 0; i < KEY_COUNT; i++) KeyState[i] = Replay.StartKeys[i];
  Watch.Reset();
  Pass = 0;
  PassKeys = 0;
  Done = false;
}

void CReplayPlayer::BeforeKeys() {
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

int CReplayBackend::PresentFrame() {
  if (Fast && ++FastPasses % FastSpeed != 0) return 0;
  FastPasses = 0;
  return Inner.PresentFrame();
}

int CReplayBackend::PumpMessages() {
  const int status = Inner.PumpMessages();
  if (status != 0) return status;
  Fast = Inner.IsKeyDown(VK_TAB);
  // Escape stops it whatever PAUSE is bound to; PAUSE stops it too, for a pad.
  if (Player.Finished() || Inner.IsKeyDown(VK_VIEWER_ESCAPE) || Inner.IsKeyDown(VK_ESCAPE)) {
    // The loop ends as if the window were closed, with nothing left to wait for.
    Inner.PostQuitMessage(0);
    return 1;
  }
  return 0;
}

bool CReplayBackend::IsKeyDown(int virtualKey) {
  for (int i = 0; i < KEY_COUNT; i++) {
    if (KeyCodes[i] == virtualKey) return ((Player.Keys() >> i) & 1) != 0;
  }
  return Inner.IsKeyDown(virtualKey);
}

void CReplayBackend::Sleep(int milliseconds) {
  if (Fast) milliseconds -= FastSleepCut;
  if (milliseconds > 0) Inner.Sleep(milliseconds);
}
