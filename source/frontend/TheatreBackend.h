// The window of a replay that is not always shown as it runs: a backend over
// the real one that can hide passes (a seek runs the game again from the
// replay's start up to the pass sought; a fast speed shows one pass in
// several), mute the sound and bring the tune back at the place it has
// reached, and restart the frame loop without closing the window. What it
// plays and hides is decided once per pass by its director.
#pragma once

#include <cstdint>
#include <string>

#include "ForwardingBackend.h"
#include "LoadedFiles.h"
#include "Platform.h"

// How a pass of the frame loop is played.
enum class EPassShow : std::uint8_t {
  Shown,     // drawn, presented and paced as ever
  Skipped,   // one of the passes a fast speed runs between two shown: nothing
             // drawn, presented, slept or heard; the window's messages are read
  CaughtUp,  // a seek's way to its pass: nothing drawn, presented, slept, heard
             // or read, and the game's clock moves on as if the pass were paced
};

class CTheatreBackend final : public CForwardingBackend {
 public:
  // Decides, pass by pass, what the backend does.
  class CDirector {
   public:
    enum class ENext : std::uint8_t { Play, Restart, Stop };
    virtual ~CDirector() = default;
    // Whether the pass that begins is on a seek's way: the window's messages
    // are then left for later.
    virtual bool CatchingUp() const = 0;
    // A pass begins, the window's messages read: whether it is played, or the
    // loop ends to start the game again, or for good. The director sets the
    // pass's show here.
    virtual ENext BeginPass() = 0;
    // The game's pass in progress, to know how far a tune has got.
    virtual std::uint32_t GamePass() const = 0;
    // The seven game keys of the pass, bit i for KeyState index i; false when
    // they are the keyboard's.
    virtual bool ReplayKeys(std::uint8_t& keys) const = 0;
  };

  // A pass of the game, as long as the music counts it, in milliseconds.
  static constexpr int PassMilliseconds = 16;

  CTheatreBackend(CPlatformBackend& inner, CDirector& director)
      : CForwardingBackend(inner), Director(director) {}

  // How the pass that is beginning is played, and whether a shown pass is
  // heard. The music stops while nothing is heard, and the tune the game last
  // started comes back from where it would be by now.
  void SetPass(EPassShow show, bool muted);
  EPassShow PassShow() const { return Show; }
  // The tune the game last started and has not stopped, or empty.
  const std::string& Tune() const { return TunePath; }
  // A key of the window itself, whatever the replay holds.
  bool WindowKeyDown(int virtualKey) { return Inner.IsKeyDown(virtualKey); }
  // A stop ends the frame loop without closing the window below, which
  // outlives this backend (a CSessionWindow).
  void KeepWindowOnStop() { QuitOnStop = false; }
  // Whether the frame loop has ended only to start the game again.
  bool Restarting() const { return RestartPending; }

  // Once the window is up, a restart keeps it, its pictures and its sounds,
  // and the game's clock starts again where it first started.
  void ChangeWindowMode(bool windowed) override;
  void SetScreenMode(int width, int height, int bits, int hz) override;
  void SetRunWhileInactive(bool run) override;
  void SetWindowTitle(const char* utf8Title) override;
  int StartPlatform() override;
  int EndPlatform() override;
  void WaitForAnyKey() override;
  int LoadImageFile(const char* path) override;
  int LoadImageDivided(const char* path, int cells, int across, int down, int width, int height,
                       int* handles) override;
  int LoadSoundFile(const char* path, int buffers) override;

  int PresentFrame() override;
  int PumpMessages() override;
  int ClearBackBuffer() override;
  int MillisecondClock() override;
  void Sleep(int milliseconds) override;
  void DrawImage(int x, int y, int image) override;
  void DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) override;
  void PlaySoundEffect(int sound) override;
  void PlayMusicFile(const char* path) override;
  void StopMusicFile() override;
  bool IsKeyDown(int virtualKey) override;

 private:
  bool Audible() const { return Show == EPassShow::Shown && !Muted; }

  CDirector& Director;
  // The pass in progress; the present that begins a pass shows the last one.
  EPassShow Show = EPassShow::Shown;
  bool Muted = false;
  bool Started = false;
  bool RestartPending = false;
  std::int32_t ClockShift = 0;  // what the game's clock is ahead of the window's
  std::int32_t FirstClock = 0;  // the game's clock when the window came up
  std::string TunePath;
  std::uint32_t TuneStart = 0;  // the game pass in which it started
  bool TuneHeard = false;       // the window is playing it
  bool QuitOnStop = true;
  // What the game loaded: a restarted game gets the same handles.
  CLoadedFiles Loaded;
};
