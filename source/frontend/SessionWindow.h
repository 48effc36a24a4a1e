// The window kept open across several runs of the frame loop: the title, a
// practice run, the title again. The first run starts it and only Close (or
// the last run's end, once the window is closed) ends it; a run the frontend
// ends (EndRun) leaves it open, and every later run is handed the pictures and
// sounds the first one loaded.
#pragma once

#include "ForwardingBackend.h"
#include "LoadedFiles.h"
#include "Platform.h"

class CSessionWindow final : public CForwardingBackend {
 public:
  explicit CSessionWindow(CPlatformBackend& inner) : CForwardingBackend(inner) {}
  ~CSessionWindow() override { Close(); }
  CSessionWindow(const CSessionWindow&) = delete;
  CSessionWindow& operator=(const CSessionWindow&) = delete;

  // The frame loop in progress ends at its next pump; the window stays.
  void EndRun() { Ending = true; }
  // The player closed the window, or the game asked to quit: no run follows.
  bool Closed() const { return WindowClosed; }
  // Ends the window, once.
  void Close();

  void ChangeWindowMode(bool windowed) override;
  void SetScreenMode(int width, int height, int bits, int hz) override;
  void SetRunWhileInactive(bool run) override;
  void SetWindowTitle(const char* utf8Title) override;
  int StartPlatform() override;
  int EndPlatform() override;
  void WaitForAnyKey() override;
  int PumpMessages() override;
  void PostQuitMessage(int exitCode) override;
  int LoadImageFile(const char* path) override;
  int LoadImageDivided(const char* path, int cells, int across, int down, int width, int height,
                       int* handles) override;
  int LoadSoundFile(const char* path, int buffers) override;

 private:
  bool Started = false;
  bool Ended = false;
  bool Ending = false;
  bool WindowClosed = false;
  CLoadedFiles Loaded;
};
