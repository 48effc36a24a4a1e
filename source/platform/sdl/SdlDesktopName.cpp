/*
 * Names the window through SDL's environment variables before video starts, and later by writing
 * an X11 property directly.
 */
#include "SdlDesktopName.h"

#include <SDL_syswm.h>

#include <cstring>

namespace {
// Plain ASCII, which is also valid Latin-1 text (the STRING type).
constexpr const char* LegacyTitle = "Verkuolin";
}  // namespace

void NameWindowClass() {
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", DesktopAppId, 0);
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", DesktopAppId, 0);
}

void NameLegacyTitle(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo fails unless the caller has filled in the version.
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return;
  }
  // The 8 is bits per element; the length leaves out the terminating zero.
  XChangeProperty(info.info.x11.display, info.info.x11.window, XA_WM_NAME, XA_STRING, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(LegacyTitle),
                  static_cast<int>(std::strlen(LegacyTitle)));
}
