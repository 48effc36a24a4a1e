// Plays a replay back: the game starts from the recorded state and every pass
// reads the recorded keys, until the game ends or the recorded passes run out.
// Nothing is recorded meanwhile.
#pragma once

#include <cstdint>

#include "GameWatcher.h"
#include "Main.h"
#include "Platform.h"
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
class CReplayBackend final : public CPlatformBackend {
 public:
  CReplayBackend(CPlatformBackend& inner, const CReplayPlayer& player)
      : Inner(inner), Player(player) {}

  void ChangeWindowMode(bool windowed) override { Inner.ChangeWindowMode(windowed); }
  void SetScreenMode(int width, int height, int bits, int hz) override {
    Inner.SetScreenMode(width, height, bits, hz);
  }
  void SetRunWhileInactive(bool run) override { Inner.SetRunWhileInactive(run); }
  void SetWindowTitle(const char* utf8Title) override { Inner.SetWindowTitle(utf8Title); }
  int StartPlatform() override { return Inner.StartPlatform(); }
  int EndPlatform() override { return Inner.EndPlatform(); }
  void SetDrawToBackBuffer() override { Inner.SetDrawToBackBuffer(); }
  int PresentFrame() override;
  int PumpMessages() override;
  int ClearBackBuffer() override { return Inner.ClearBackBuffer(); }
  int MillisecondClock() override { return Inner.MillisecondClock(); }
  void WaitForAnyKey() override { Inner.WaitForAnyKey(); }

  int LoadImageFile(const char* path) override { return Inner.LoadImageFile(path); }
  int LoadImageDivided(const char* path, int cells, int across, int down, int width, int height,
                       int* handles) override {
    return Inner.LoadImageDivided(path, cells, across, down, width, height, handles);
  }
  int LoadSoundFile(const char* path, int buffers) override {
    return Inner.LoadSoundFile(path, buffers);
  }
  void PlaySoundEffect(int sound) override { Inner.PlaySoundEffect(sound); }
  void PlayMusicFile(const char* path) override { Inner.PlayMusicFile(path); }
  void StopMusicFile() override { Inner.StopMusicFile(); }

  void DrawImage(int x, int y, int image) override { Inner.DrawImage(x, y, image); }
  void DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) override {
    Inner.DrawText(x, y, colour, utf8Text);
  }

  bool IsKeyDown(int virtualKey) override;
  void Sleep(int milliseconds) override;
  void PostQuitMessage(int exitCode) override { Inner.PostQuitMessage(exitCode); }

 private:
  CPlatformBackend& Inner;
  const CReplayPlayer& Player;
  bool Fast = false;   // Tab was held when the messages were last pumped
  int FastPasses = 0;  // passes played fast since the last one shown
};
