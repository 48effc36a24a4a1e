// The title left alone plays the demo game: after 30 s without a key the demo
// replays from its start under "DEMO", and any key brings the title back as
// it was left, the menu's cursor, the panel and the random generator
// included, so that a game started afterwards plays as if no demo had run.
// The rules never know: the demo is their own game, played from a replay.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ForwardingBackend.h"
#include "Main.h"
#include "OptionsDevice.h"
#include "Replay.h"
#include "ReplayPlayer.h"

class CAttractMode final : public CFrameHooks {
 public:
  // Whether the demo is to be heard, asked as each demo begins.
  using FSoundWanted = std::function<bool()>;

  // `demo` must outlive the attract mode. `inner` are the hooks of play (the
  // score keeping, the options screen): they see the title and the games,
  // never the demo. `presses`, when there is one, tells of every key and pad
  // button beyond the game's seven; `soundWanted` may be empty (never heard).
  CAttractMode(const SReplay& demo, CFrameHooks& inner, COptionsDevice* presses,
               FSoundWanted soundWanted);

  void Started() override;
  void BeforeKeys() override;
  bool MovesGame() override;
  void AfterMove() override;
  void AfterDraw() override;
  void Stopping() override;

  // The demo is playing.
  bool Playing() const { return Demo; }
  // The demo's keys of the pass in progress, bit i for KeyState index i.
  std::uint8_t DemoKeys() const { return Player.Keys(); }
  // The demo is playing without its sound.
  bool Muted() const { return Demo && !Sound; }
  // A tune was let through during this demo: it must stop with it.
  void MusicStarted() { MusicPlaying = true; }
  // Where the player's own game keys are read while the demo's take their
  // place (the backend under CAttractBackend), or null.
  void ReadPlayerKeysFrom(CPlatformBackend* keys) { Keys = keys; }

 private:
  // What the title was when the demo took over, beyond what every title has.
  struct STitle {
    std::int32_t Cursor = 0;
    bool KeyLatch = false;
    std::uint32_t RandState = 0;
    std::int32_t Keys[KEY_COUNT] = {};
    std::int32_t Score = 0;
    std::int32_t Lives = 0;
  };

  bool PlayerHere();
  void StartDemo();
  void ReturnToTitle();

  CReplayPlayer Player;
  CFrameHooks& Inner;
  CPlatformBackend* Keys = nullptr;
  COptionsDevice* Presses;
  FSoundWanted SoundWanted;
  std::vector<SPress> Pressed;

  int IdlePasses = 0;  // passes on the title without a key
  bool Demo = false;
  bool Sound = false;
  bool MusicPlaying = false;
  bool DemoOver = false;   // the demo ended: the title comes back in the next pass
  bool HoldStill = false;  // the title is back: the key that brought it does nothing else
  STitle Kept;
};

// The backend under the attract mode: while the demo plays, the game's seven
// keys come from the demo and, unless it is to be heard, its sounds and tunes
// are not played.
class CAttractBackend final : public CForwardingBackend {
 public:
  CAttractBackend(CPlatformBackend& inner, CAttractMode& attract)
      : CForwardingBackend(inner), Attract(attract) {
    Attract.ReadPlayerKeysFrom(&inner);
  }
  ~CAttractBackend() override { Attract.ReadPlayerKeysFrom(nullptr); }
  CAttractBackend(const CAttractBackend&) = delete;
  CAttractBackend& operator=(const CAttractBackend&) = delete;

  bool IsKeyDown(int virtualKey) override;
  void PlaySoundEffect(int sound) override;
  void PlayMusicFile(const char* path) override;
  void StopMusicFile() override;

 private:
  CAttractMode& Attract;
};
