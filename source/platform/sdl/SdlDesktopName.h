// How the desktop names the window: the class that docks and task switchers
// match to the desktop entry, and the legacy title older window managers read.
#pragma once

#include <SDL.h>

// The name the desktop entry, the AppStream metadata and the icons go by.
inline constexpr const char* DesktopAppId = "org.verkuolin.verkuolin";

// Before SDL's video starts: the window's class (X11's WM_CLASS, Wayland's
// app id) is DesktopAppId, unless the environment already names one.
void NameWindowClass();

// After each title change: SDL labels the UTF-8 title as Latin-1 in the
// legacy WM_NAME, which reads as mojibake; it gets the game's Latin-script
// name instead. _NET_WM_NAME keeps the real title.
void NameLegacyTitle(SDL_Window* window);
