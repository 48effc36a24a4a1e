// Pictures of chosen passes as the real game draws them. The headless backend
// still runs the game (clock, keys, pumping, presenting, sound, the record the
// trace is made of); every image load and every draw also goes to the SDL
// backend, which draws offscreen into its own back buffer, and after a chosen
// pass has drawn that back buffer is saved as a PNG.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessPlatform.h"
#include "Platform.h"

class CSdlPlatform;

class CPngCapture final : public CPlatformBackend {
 public:
  // `pictures` maps a pass number to the files its picture goes to.
  CPngCapture(CHeadlessPlatform& headless, const std::multimap<long long, std::string>& pictures);
  ~CPngCapture() override;
  CPngCapture(const CPngCapture&) = delete;
  CPngCapture& operator=(const CPngCapture&) = delete;

  // After pass `frame` has drawn everything: saves its picture if it was asked for.
  void PassDrawn(long long frame);
  // False, with a message on stderr for each, if the SDL backend did not start
  // or a picture was not written.
  bool AllWritten() const { return Written; }

  void ChangeWindowMode(bool windowed) override;
  void SetScreenMode(int width, int height, int bits, int hz) override;
  void SetRunWhileInactive(bool run) override;
  void SetWindowTitle(const char* utf8Title) override;
  int StartPlatform() override;
  int EndPlatform() override;
  void SetDrawToBackBuffer() override;
  int PresentFrame() override { return Headless.PresentFrame(); }
  int PumpMessages() override { return Headless.PumpMessages(); }
  int ClearBackBuffer() override;
  int MillisecondClock() override { return Headless.MillisecondClock(); }
  void WaitForAnyKey() override { Headless.WaitForAnyKey(); }

  int LoadImageFile(const char* path) override;
  int LoadImageDivided(const char* path, int cells, int across, int down, int width, int height,
                       int* handles) override;
  int LoadSoundFile(const char* path, int buffers) override {
    return Headless.LoadSoundFile(path, buffers);
  }
  void PlaySoundEffect(int sound) override { Headless.PlaySoundEffect(sound); }
  void PlayMusicFile(const char* path) override { Headless.PlayMusicFile(path); }
  void StopMusicFile() override { Headless.StopMusicFile(); }
  void PlayMusicFrom(const char* path, int milliseconds) override {
    Headless.PlayMusicFrom(path, milliseconds);
  }

  void DrawImage(int x, int y, int image) override;
  void DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) override;

  bool IsKeyDown(int virtualKey) override { return Headless.IsKeyDown(virtualKey); }
  void Sleep(int milliseconds) override { Headless.Sleep(milliseconds); }
  void PostQuitMessage(int exitCode) override { Headless.PostQuitMessage(exitCode); }

 private:
  // Keeps the headless handles the game holds pointing at the same pictures in
  // SDL, whose handles differ once a file loads in one backend and not the other.
  void MapImage(int headlessImage, int sdlImage);

  CHeadlessPlatform& Headless;
  std::unique_ptr<CSdlPlatform> Sdl;
  const std::multimap<long long, std::string>& Pictures;
  std::vector<int> SdlImageOf;  // by headless handle; -1 where SDL has none
  bool Started = false;
  bool Written = true;
};
