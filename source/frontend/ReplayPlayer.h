// Plays a replay back: the game starts from the recorded state and every pass
// reads the recorded keys, until the game ends or the recorded passes run out.
// Nothing is recorded meanwhile.
#pragma once

#include <cstdint>

#include "ForwardingBackend.h"
#include "GameWatcher.h"
#include "Main.h"
#include "Replay.h"

class CReplayPlayer final : public CFrameHooks {
 public:
  // `replay` must outlive the player.
  explicit CReplayPlayer(const SReplay& replay);

  void Started() override;
  void BeforeKeys() override;
  void AfterMove() override;
  void Stopping() override;

  // The recorded keys of the pass in progress, bit i for KeyState index i.
  std::uint8_t Keys() const { return PassKeys; }
  // The recorded keys of pass `pass` (0 is START's), for a backend that sets
  // its keys before the pass begins.
  std::uint8_t KeysOfPass(std::uint32_t pass) { return Cursor.At(pass); }
  // The game has ended, or every recorded pass has been played.
  bool Finished() const { return Done; }
  // The game as played back.
  const SGameResult& Result() const { return Watch.Result(); }
  // Whether score, outcome, continues and passes came out as recorded.
  bool Verified() const;

 private:
  const SReplay& Replay;
  CReplayKeys Cursor;
  CGameWatcher Watch;
  std::uint32_t Pass = 0;  // passes played so far
  std::uint8_t PassKeys = 0;
  bool Done = false;
};

// The window of a replay being watched: everything goes to the real backend,
// but the game's seven keys come from the replay. The viewer's Escape ends the
// replay (as does the PAUSE key or pad button), and Tab held plays it four
// times as fast.
class CReplayBackend final : public CForwardingBackend {
 public:
  CReplayBackend(CPlatformBackend& inner, const CReplayPlayer& player)
      : CForwardingBackend(inner), Player(player) {}

  int PresentFrame() override;
  int PumpMessages() override;
  bool IsKeyDown(int virtualKey) override;
  void Sleep(int milliseconds) override;

 private:
  const CReplayPlayer& Player;
  bool Fast = false;   // Tab was held when the messages were last pumped
  int FastPasses = 0;  // passes played fast since the last one shown
};
