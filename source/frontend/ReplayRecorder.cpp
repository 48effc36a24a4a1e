/*
 * Builds a replay while the frame loop runs: BeforeKeys snapshots the random state and key states,
 * KeysRead takes the keys down, and AfterMove starts a replay from that snapshot when a game
 * begins, then appends passes until the game ends.
 */
#include "ReplayRecorder.h"

#include <utility>

#include "Main.h"

#ifndef SHT_GAME_VERSION
#define SHT_GAME_VERSION "unknown"
#endif

std::uint8_t KeysDownNow() {
  std::uint8_t keys = 0;
  for (int i = 0; i < KEY_COUNT; i++) {
    // A key is down exactly when its state has just become PUSH or HOLD.
    if (KeyState[i] == KEY_PUSH || KeyState[i] == KEY_HOLD)
      keys |= static_cast<std::uint8_t>(1u << i);
  }
  return keys;
}

const char* ThisGameVersion() { return SHT_GAME_VERSION; }

CReplayRecorder::CReplayRecorder(CClock clock) : Clock(std::move(clock)) {}

void CReplayRecorder::Started() {
  Watch.Reset();
  Replay = SReplay();
}

void CReplayRecorder::BeforeKeys() {
  Watch.BeforePass();
  RandStateBefore = GameRandState;
  for (int i = 0; i < KEY_COUNT; i++) KeysBefore[i] = static_cast<std::uint8_t>(KeyState[i]);
}

void CReplayRecorder::KeysRead() { KeysDown = KeysDownNow(); }

std::optional<SReplay> CReplayRecorder::AfterMove() {
  Watch.AfterMove();
  // The move itself shows that a game has begun; by then the keys have been read, hence the
  // snapshot from BeforeKeys.
  if (Watch.Began()) {
    Replay = SReplay();
    Replay.GameVersion = ThisGameVersion();
    Replay.Date = Clock();
    Replay.RandState = RandStateBefore;
    for (int i = 0; i < KEY_COUNT; i++) Replay.StartKeys[i] = KeysBefore[i];
  }
  // Ended counts too, so the deciding pass is in the replay before Finish hands it out.
  if (Watch.InGame() || Watch.Ended()) Replay.AppendPass(KeysDown);
  return Finish();
}

std::optional<SReplay> CReplayRecorder::Stopping() {
  Watch.Stopping();
  return Finish();
}

std::optional<SReplay> CReplayRecorder::Finish() {
  if (!Watch.Ended()) return std::nullopt;
  const SGameResult& result = Watch.Result();
  Replay.Score = result.Score;
  Replay.Outcome = result.Outcome;
  Replay.Continues = result.Continues;
  return std::exchange(Replay, SReplay());
}
