// Program entry, the frame loop, the keyboard table and the frame-rate overlay.
#pragma once

#include <cstdint>

// The seven keys the game reads, as indices of KeyState.
enum : int { KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_Z, KEY_X, KEY_ESC, KEY_COUNT };
// A key's state in this frame relative to the previous one.
enum : std::int32_t { KEY_OFF = 0, KEY_PUSH = 1, KEY_HOLD = 2, KEY_PULL = 3 };

extern std::int32_t KeyState[KEY_COUNT];
extern const int KeyCodes[KEY_COUNT];

// Frame-loop passes completed since start.
extern std::int32_t FrameNumber;
// The clock reading that ended the previous pass's pacing.
extern std::int32_t LastFrameTime;

// Advances every key's state by one frame from the keyboard.
void UpdateKeyState();

// Records this frame's duration and shows the average frame rate.
void DrawFrameRate();

// Runs the game on the installed platform backend from start-up to shutdown.
int WinMain(void* instance, void* previousInstance, char* commandLine, int showMode);
