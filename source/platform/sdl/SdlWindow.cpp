#include "SdlWindow.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "SdlDesktopName.h"
#include "SdlPlatform.h"
#include "SdlPng.h"

namespace {

// A FIT window is placed before its window manager has framed it (at the
// start, on leaving fullscreen): for this many passes (2 s) it is fitted
// again when the frame's size comes in.
constexpr int FitCheckPasses = 120;

// Without a graphics device Mesa emulates OpenGL on the CPU: that takes half a
// second to start, and draws our 640x480 picture no faster than SDL's own
// software renderer does.
bool HaveGraphicsDevice() {
  std::error_code error;
  return std::filesystem::exists("/dev/dri", error) ||
         std::filesystem::exists("/dev/nvidiactl", error);
}

// SDL's video start-up connects to the session's D-Bus (for the screensaver
// and input methods). Where there is none to connect to, libdbus would start
// one of its own through dbus-launch, a process that costs 10 ms of the
// start-up here and a bus the game has no use for; it is told there is none.
void KeepDBusFromStartingABus() {
  if (SDL_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime != nullptr &&
      std::filesystem::exists(std::filesystem::path(runtime) / "bus", error)) {
    return;
  }
  SDL_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// SDL's renderer of that name (SDL_RENDER_DRIVER, or shtgame --renderer), or
// null when SDL has none such or it cannot draw here: the game then chooses as
// it would have, rather than SDL's first choice, which may be the CPU's OpenGL.
SDL_Renderer* CreateNamedRenderer(SDL_Window* window, const char* name) {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
    SDL_RendererInfo driver{};
    if (SDL_GetRenderDriverInfo(i, &driver) != 0 || SDL_strcasecmp(driver.name, name) != 0) {
      continue;
    }
    if (SDL_strcasecmp(name, "software") == 0) {
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // SDL batches the draws of a renderer it chooses itself, but not of one
    // chosen by name unless told to: the one named must draw as it does when
    // the game chooses it.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    return SDL_CreateRenderer(window, i, SDL_RENDERER_TARGETTEXTURE);
  }
  SDL_SetError("SDL has no renderer of that name");
  return nullptr;
}

// Said whenever a renderer was asked for, so that whoever asked (a player with
// a misbehaving driver, a test of the OpenGL path) knows which one draws.
void ReportRenderer(const char* asked, const char* got, const std::string& why) {
  if (SDL_strcasecmp(asked, got) == 0) {
    std::fprintf(stderr, "renderer: %s\n", got);
    return;
  }
  std::string known;
  for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
    SDL_RendererInfo driver{};
    if (SDL_GetRenderDriverInfo(i, &driver) != 0) continue;
    known += (known.empty() ? "" : ", ") + std::string(driver.name);
  }
  std::fprintf(stderr, "renderer: %s, as %s cannot draw here (%s; SDL has %s)\n", got, asked,
               why.c_str(), known.c_str());
}

}  // namespace

PictureViewport FitPicture(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight) {
  if (windowWidth <= 0 || windowHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) {
    return PictureViewport{0, 0, 0, 0};
  }
  const int scale = std::min(windowWidth / pictureWidth, windowHeight / pictureHeight);
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (scale >= 1) {
    width = static_cast<std::int64_t>(pictureWidth) * scale;
    height = static_cast<std::int64_t>(pictureHeight) * scale;
  } else if (static_cast<std::int64_t>(windowWidth) * pictureHeight <=
             static_cast<std::int64_t>(windowHeight) * pictureWidth) {
    width = windowWidth;
    height = static_cast<std::int64_t>(windowWidth) * pictureHeight / pictureWidth;
  } else {
    height = windowHeight;
    width = static_cast<std::int64_t>(windowHeight) * pictureWidth / pictureHeight;
  }
  return PictureViewport{static_cast<int>((windowWidth - width) / 2),
                         static_cast<int>((windowHeight - height) / 2), static_cast<int>(width),
                         static_cast<int>(height)};
}

void ChangeToDataDirectory() {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::is_directory("data/image", error)) return;
  char* basePath = SDL_GetBasePath();
  if (basePath == nullptr) return;
  const fs::path base(basePath);
  SDL_free(basePath);
  for (const fs::path& place :
       {base, base / "../share/verkuolin", base / "../share/games/verkuolin", base / ".."}) {
    if (fs::is_directory(place / "data", error)) {
      fs::current_path(place, error);
      return;
    }
  }
}

void CSdlWindow::SetScreenSize(int width, int height) {
  if (width > 0) ScreenWidth = width;
  if (height > 0) ScreenHeight = height;
}

void CSdlWindow::SetTitle(const char* utf8Title) {
  Title = utf8Title != nullptr ? utf8Title : "";
  if (Window == nullptr) return;
  SDL_SetWindowTitle(Window, Title.c_str());
  NameLegacyTitle(Window);
}

void CSdlWindow::SetScale(int scale) {
  if (scale < 0 || scale > 3) return;
  Scale = scale;
  ApplyScale();
}

void CSdlWindow::SetFullscreen(bool fullscreen) {
  Fullscreen = fullscreen;
  if (Window == nullptr || IsFullscreen() == fullscreen) return;
  SDL_SetWindowFullscreen(Window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // A fullscreen window may be shown at another refresh.
  Pacer.DisplayChanged();
  if (!fullscreen) ApplyScale();
}

bool CSdlWindow::IsFullscreen() const {
  if (Window == nullptr) return Fullscreen || !Windowed;
  return (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void CSdlWindow::FrameOf(int& horizontal, int& vertical) {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  if (Window != nullptr && !IsFullscreen() &&
      SDL_GetWindowBordersSize(Window, &top, &left, &bottom, &right) == 0 &&
      top + left + bottom + right > 0) {
    FrameWidth = left + right;
    FrameHeight = top + bottom;
  }
  horizontal = FrameWidth;
  vertical = FrameHeight;
}

int CSdlWindow::LargestScale() {
  // The desktop's free area (the screen less its panels), less the window's
  // frame when the window manager has told how wide that is.
  const int display = Window != nullptr ? std::max(SDL_GetWindowDisplayIndex(Window), 0) : 0;
  SDL_Rect area{0, 0, ScreenWidth, ScreenHeight};
  SDL_GetDisplayUsableBounds(display, &area);
  int frameWidth = 0;
  int frameHeight = 0;
  FrameOf(frameWidth, frameHeight);
  return std::max(
      1, std::min((area.w - frameWidth) / ScreenWidth, (area.h - frameHeight) / ScreenHeight));
}

void CSdlWindow::ScaledSize(int& width, int& height) {
  const int scale = Scale == 0 ? LargestScale() : Scale;
  width = ScreenWidth * scale;
  height = ScreenHeight * scale;
}

void CSdlWindow::ApplyScale() {
  if (Window == nullptr || IsFullscreen()) return;
  int width = 0;
  int height = 0;
  ScaledSize(width, height);
  if (Scale == 0) FitChecks = FitCheckPasses;
  const int display = std::max(SDL_GetWindowDisplayIndex(Window), 0);
  SDL_SetWindowSize(Window, width, height);
  SDL_SetWindowPosition(Window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                        SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

bool CSdlWindow::Open() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (RunWhileInactive) SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");

  // Left to itself SDL falls back on its invisible offscreen driver, and the
  // game would run unseen; that one is used only when asked for by name.
  const char* x11Display = SDL_getenv("DISPLAY");
  const char* waylandDisplay = SDL_getenv("WAYLAND_DISPLAY");
  const bool haveX11 = x11Display != nullptr && *x11Display != 0;
  const bool haveWayland = waylandDisplay != nullptr && *waylandDisplay != 0;
  std::string drivers = haveX11 ? "x11," : "";
  if (haveWayland) drivers += "wayland,";
  drivers += "KMSDRM";
  if (Shared.Offscreen) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
  } else {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  KeepDBusFromStartingABus();
  NameWindowClass();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (!haveX11 && !haveWayland) {
      std::fprintf(stderr, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (%s)\n",
                   SDL_GetError());
    } else {
      std::fprintf(stderr, "no display: %s\n", SDL_GetError());
    }
    return false;
  }
  VideoStarted = true;
  return OpenWindow();
}

bool CSdlWindow::OpenWindow() {
  const char* asked = Shared.Offscreen ? nullptr : SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (!Windowed || Fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // A window that OpenGL is to draw in is made for it at once: SDL would
  // otherwise close the window as OpenGL's renderer starts and open another
  // in its place, seen as a window that shows, goes and comes back.
  if (asked != nullptr ? SDL_strncasecmp(asked, "opengl", 6) == 0
                       : !Shared.Offscreen && HaveGraphicsDevice()) {
    flags |= SDL_WINDOW_OPENGL;
  }
  int width = ScreenWidth;
  int height = ScreenHeight;
  // Offscreen pictures are the picture's own size.
  if (!Shared.Offscreen) {
    ScaledSize(width, height);
    if (Scale == 0) FitChecks = FitCheckPasses;
  }
  Window = SDL_CreateWindow(Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                            height, flags);
  if (Window == nullptr) {
    std::fprintf(stderr, "no display: cannot open a window (%s)\n", SDL_GetError());
    return false;
  }
  NameLegacyTitle(Window);
  SDL_Renderer*& renderer = Shared.Renderer;
  std::string askedFailed;
  if (asked != nullptr) {
    renderer = CreateNamedRenderer(Window, asked);
    if (renderer == nullptr) askedFailed = SDL_GetError();
  }
  if (renderer == nullptr && !Shared.Offscreen && HaveGraphicsDevice()) {
    renderer =
        SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  }
  if (renderer == nullptr) {
    // Straight to the screen: left alone, SDL would put its software picture
    // through an OpenGL texture, and bring up the CPU emulation after all.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  }
  if (renderer == nullptr) {
    std::fprintf(stderr, "no display: cannot draw in the window (%s)\n", SDL_GetError());
    return false;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  Software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  if (asked != nullptr) ReportRenderer(asked, info.name, askedFailed);
  Shared.DrawFormat = Software ? SDL_GetWindowPixelFormat(Window) : 0;
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  if (!ChooseTarget()) return false;
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  // A new renderer: its vsync and the display's refresh are found again.
  Pacer.DisplayChanged();
  return true;
}

// Drawn by the CPU, a picture that fills the window exactly goes straight into
// the window's own image: no back buffer to keep, nor to copy to the window
// every frame. Scaled (a larger window, fullscreen) or drawn by a graphics
// device, it goes into the back buffer, which presenting scales into the
// window. The CPU's back buffer takes the window's own pixel format, so that
// presenting is a copy rather than a conversion of every pixel (the window is
// XRGB, the pictures ARGB: blending into either gives the same colours).
bool CSdlWindow::ChooseTarget() {
  SDL_Renderer* renderer = Shared.Renderer;
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(Window, &width, &height);
  Direct = Software && width == ScreenWidth && height == ScreenHeight;
  if (Direct) return SDL_SetRenderTarget(renderer, nullptr) == 0;
  if (BackBuffer == nullptr) {
    const Uint32 format =
        Software ? SDL_GetWindowPixelFormat(Window) : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
    BackBuffer =
        SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, ScreenWidth, ScreenHeight);
    if (BackBuffer == nullptr) {
      std::fprintf(stderr, "no display: cannot make the back buffer (%s)\n", SDL_GetError());
      return false;
    }
    SDL_SetTextureScaleMode(BackBuffer, SDL_ScaleModeNearest);
  }
  return SDL_SetRenderTarget(renderer, BackBuffer) == 0;
}

void CSdlWindow::Close() {
  if (BackBuffer != nullptr) SDL_DestroyTexture(BackBuffer);
  BackBuffer = nullptr;
  if (Shared.Renderer != nullptr) SDL_DestroyRenderer(Shared.Renderer);
  Shared.Renderer = nullptr;
  FinishFrame = nullptr;
  FinishLookedUp = false;
  Shared.DrawFormat = 0;
  if (Window != nullptr) SDL_DestroyWindow(Window);
  Window = nullptr;
  if (VideoStarted) {
    SDL_Quit();
    VideoStarted = false;
  }
}

void CSdlWindow::ToggleFullscreen() { SetFullscreen(!IsFullscreen()); }

void CSdlWindow::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      CloseAsked = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) CloseAsked = true;
      if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) Pacer.DisplayChanged();
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Focused = true;
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        Focused = false;
        FocusLost = true;
      }
      break;
    case SDL_DISPLAYEVENT:
      Pacer.DisplayChanged();
      break;
    case SDL_KEYDOWN: {
      if (event.key.repeat != 0) break;
      const SDL_Keycode key = event.key.keysym.sym;
      const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
      if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
        ToggleFullscreen();
      }
      break;
    }
    default:
      break;
  }
}

int CSdlWindow::PresentFrame() {
  if (Shared.Renderer == nullptr) return -1;
  // Offscreen there is nothing to pace by: the pictures are saved, not shown.
  if (Paced && !Shared.Offscreen) {
    Pacer.PresentFrame();
  } else {
    Repaint();
  }
  if (FitChecks > 0) RefitWhenFramed();
  return 0;
}

void CSdlWindow::RefitWhenFramed() {
  FitChecks--;
  if (Scale != 0 || IsFullscreen()) {
    FitChecks = 0;
    return;
  }
  int width = 0;
  int height = 0;
  ScaledSize(width, height);
  int now = 0;
  int nowHeight = 0;
  SDL_GetWindowSize(Window, &now, &nowHeight);
  if (width == now && height == nowHeight) return;
  // Placing it again must not start the passes over.
  const int left = FitChecks;
  ApplyScale();
  FitChecks = left;
}

void CSdlWindow::Present() {
  Repaint();
  if (!Vsync || Shared.Offscreen) return;
  if (!FinishLookedUp) {
    FinishLookedUp = true;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(Shared.Renderer, &info);
    if (info.name != nullptr && std::strncmp(info.name, "opengl", 6) == 0) {
      FinishFrame = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    }
  }
  if (FinishFrame != nullptr) FinishFrame();
}

void CSdlWindow::SetVsync(bool on) {
  Vsync = on;
  if (Shared.Renderer != nullptr) SDL_RenderSetVSync(Shared.Renderer, on ? 1 : 0);
}

double CSdlWindow::ReportedRefreshHz() {
  if (Window == nullptr) return 0;
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(Window), 0), &mode) != 0)
    return 0;
  return mode.refresh_rate;
}

void CSdlWindow::Repaint() {
  SDL_Renderer* renderer = Shared.Renderer;
  if (Direct) {
    SDL_RenderPresent(renderer);
    return;
  }
  // The software renderer reports the size of the current target, so the
  // window must be the target before its size is asked for.
  SDL_SetRenderTarget(renderer, nullptr);
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
  const PictureViewport view = FitPicture(outputWidth, outputHeight, ScreenWidth, ScreenHeight);
  const SDL_Rect target{view.x, view.y, view.width, view.height};
  // The bands around the picture are black; a picture that fills the window
  // leaves none to clear.
  if (view.x > 0 || view.y > 0 || view.width < outputWidth || view.height < outputHeight) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  SDL_RenderCopy(renderer, BackBuffer, nullptr, &target);
  SDL_RenderPresent(renderer);
  SDL_SetRenderTarget(renderer, BackBuffer);
}

int CSdlWindow::ClearBackBuffer() {
  // A frame begins: the window may have changed its size since the last.
  if (Shared.Renderer == nullptr || !ChooseTarget()) return -1;
  SDL_SetRenderDrawColor(Shared.Renderer, 0, 0, 0, 255);
  return SDL_RenderClear(Shared.Renderer) == 0 ? 0 : -1;
}

bool CSdlWindow::SaveBackBuffer(const char* pngPath) {
  SDL_Renderer* renderer = Shared.Renderer;
  if (renderer == nullptr || (!Direct && BackBuffer == nullptr)) return false;
  SDL_Surface* picture =
      SDL_CreateRGBSurfaceWithFormat(0, ScreenWidth, ScreenHeight, 24, SDL_PIXELFORMAT_RGB24);
  if (picture == nullptr) return false;
  SDL_Texture* target = SDL_GetRenderTarget(renderer);
  SDL_SetRenderTarget(renderer, Direct ? nullptr : BackBuffer);
  std::string error;
  const bool read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, picture->pixels,
                                         picture->pitch) == 0;
  if (!read) error = SDL_GetError();
  const bool saved = read && WritePng(pngPath, picture, error);
  if (!saved) std::fprintf(stderr, "picture: cannot save %s (%s)\n", pngPath, error.c_str());
  SDL_SetRenderTarget(renderer, target);
  SDL_FreeSurface(picture);
  return saved;
}

int CSdlWindow::MillisecondClock() { return static_cast<int>(SDL_GetTicks64() & 0x7fffffff); }

// The pacing's clock and sleep to the nanosecond: SDL's are whole milliseconds.
std::int64_t CSdlWindow::Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void CSdlWindow::SleepUntil(std::int64_t time) {
  const timespec until{static_cast<time_t>(time / 1'000'000'000),
                       static_cast<long>(time % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}
