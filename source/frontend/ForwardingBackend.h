// A backend that passes every operation on to another one: the base of the
// backends that change a few of them around a real window or the headless
// backend (a replay's keys, the demo's keys and silence).
#pragma once

#include <cstdint>

#include "Platform.h"

// Holds a reference to another backend and hands each call to it with the same arguments,
// returning its result unchanged. A derived class overrides just the operations it alters and
// calls Inner for the rest of the work, as CAttractBackend does for keys and sounds. Since the
// wrapped object can be any CPlatformBackend, wrappers can be stacked.
class CForwardingBackend : public CPlatformBackend {
 public:
  // The wrapped backend is not owned and must outlive this object.
  explicit CForwardingBackend(CPlatformBackend& inner) : Inner(inner) {}

  void ChangeWindowMode(bool windowed) override { Inner.ChangeWindowMode(windowed); }
  void SetScreenMode(int width, int height, int bits, int hz) override {
    Inner.SetScreenMode(width, height, bits, hz);
  }
  void SetRunWhileInactive(bool run) override { Inner.SetRunWhileInactive(run); }
  void SetWindowTitle(const char* utf8Title) override { Inner.SetWindowTitle(utf8Title); }
  int StartPlatform() override { return Inner.StartPlatform(); }
  int EndPlatform() override { return Inner.EndPlatform(); }
  void SetDrawToBackBuffer() override { Inner.SetDrawToBackBuffer(); }
  int PresentFrame() override { return Inner.PresentFrame(); }
  int PumpMessages() override { return Inner.PumpMessages(); }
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
  void PlayMusicFrom(const char* path, int milliseconds) override {
    Inner.PlayMusicFrom(path, milliseconds);
  }

  // Image numbers pass through untranslated, so one that Inner returned from a load is valid here
  // as it stands.
  void DrawImage(int x, int y, int image) override { Inner.DrawImage(x, y, image); }
  void DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) override {
    Inner.DrawText(x, y, colour, utf8Text);
  }

  // An override changes the answer only for callers that ask the wrapper: CAttractMode still reads
  // the player's own keys by asking the wrapped backend directly.
  bool IsKeyDown(int virtualKey) override { return Inner.IsKeyDown(virtualKey); }
  void Sleep(int milliseconds) override { Inner.Sleep(milliseconds); }
  void PostQuitMessage(int exitCode) override { Inner.PostQuitMessage(exitCode); }

 protected:
  // Protected so that an override can still reach the real operation.
  CPlatformBackend& Inner;
};
