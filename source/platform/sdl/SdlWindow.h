// The window and the frame: SDL's video start and end, the window and its
// renderer, the back buffer the game draws into and its presentation,
// fullscreen, focus and closing, and the clock and pacing.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "FramePacer.h"
#include "SdlShared.h"

// The window is the pacer's device: the real clock, the present and the
// display's refresh.
class CSdlWindow final : public CPacingDevice {
 public:
  explicit CSdlWindow(SSdlShared& shared) : Shared(shared) {}
  CSdlWindow(const CSdlWindow&) = delete;
  CSdlWindow& operator=(const CSdlWindow&) = delete;
  ~CSdlWindow() override = default;

  // Set before start-up; the title also afterwards.
  void SetWindowed(bool windowed) { Windowed = windowed; }
  void SetScreenSize(int width, int height);
  void SetRunWhileInactive(bool run) { RunWhileInactive = run; }
  void SetTitle(const char* utf8Title);
  // The windowed size as a multiple of the picture, 0 to fit the screen; before
  // start-up or after. In fullscreen it waits for the window's return.
  void SetScale(int scale);
  // The largest whole multiple of the picture whose window, frame and all,
  // fits the desktop's usable area of the window's display; at least 1.
  int LargestScale();
  // Before start-up or after.
  void SetFullscreen(bool fullscreen);
  bool IsFullscreen() const;

  // Starts SDL's video and opens the window; false, with a message, when
  // there is nothing to show it on.
  bool Open();
  // Closes the window and ends SDL: this goes after every other part.
  void Close();
  bool IsOpen() const { return Window != nullptr; }

  void HandleEvent(const SDL_Event& event);
  // The window was closed, or the game asked to quit.
  bool Closing() const { return CloseAsked || QuitPosted; }
  void PostQuit() { QuitPosted = true; }
  // A game that isn't to run in the background waits for events while the
  // window is out of focus.
  bool WaitsForFocus() const { return !RunWhileInactive && !Focused && !CloseAsked; }
  // Whether the window lost the focus since the last call.
  bool TakeFocusLoss() {
    const bool lost = FocusLost;
    FocusLost = false;
    return lost;
  }

  // Presents the frame and waits, as the pacing decides, until the next pass is due.
  int PresentFrame();
  // Shows the back buffer in the window, scaled into it.
  void Repaint();
  int ClearBackBuffer();
  bool SaveBackBuffer(const char* pngPath);

  static int MillisecondClock();
  // The frame loop's pacing step.
  void Sleep(int milliseconds) { Pacer.Sleep(milliseconds); }
  void SetPacing(EPacing pacing) { Pacer.Choose(pacing); }
  // Presents at once, without vsync: for tools that time frames themselves.
  void StopPacing() { Paced = false; }

  std::int64_t Now() override;
  void SleepUntil(std::int64_t time) override;
  void Present() override;
  void SetVsync(bool on) override;
  double ReportedRefreshHz() override;

 private:
  bool OpenWindow();
  // Where this frame is drawn: the window itself or the back buffer.
  bool ChooseTarget();
  void ToggleFullscreen();
  // The windowed size for the scale, on the display the window is on.
  void ScaledSize(int& width, int& height);
  // The window manager's frame around the window, as last seen while the
  // window was not fullscreen (a fullscreen window has none); 0 unknown.
  void FrameOf(int& horizontal, int& vertical);
  // Gives a window that is not fullscreen its scaled size, centred.
  void ApplyScale();
  // A FIT window placed before its frame was known is fitted again once it is.
  void RefitWhenFramed();

  SSdlShared& Shared;
  CFramePacer Pacer{*this};
  bool Paced = true;
  bool Vsync = false;
  // glFinish, where OpenGL draws: a present with vsync waits in it for the
  // blank, so that no frame is queued behind another.
  void (*FinishFrame)() = nullptr;
  bool FinishLookedUp = false;
  // Set before start-up.
  bool Windowed = true;
  int Scale = 1;
  bool Fullscreen = false;
  bool RunWhileInactive = false;
  int ScreenWidth = 640;
  int ScreenHeight = 480;
  std::string Title;

  SDL_Window* Window = nullptr;
  // The game draws here when the window is not exactly its picture's size, or
  // a graphics device draws; presenting scales it into the window. Made the
  // first time it is needed.
  SDL_Texture* BackBuffer = nullptr;
  bool Software = false;
  // This frame is drawn straight into the window.
  bool Direct = false;
  bool VideoStarted = false;
  bool CloseAsked = false;
  bool QuitPosted = false;
  bool Focused = true;
  bool FocusLost = false;
  int FrameWidth = 0;   // left and right together
  int FrameHeight = 0;  // top and bottom together
  // Passes left in which a window placed to FIT is fitted again, once its
  // window manager tells the size of the frame it has put round it.
  int FitChecks = 0;
};
