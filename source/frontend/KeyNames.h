// Names for the places of keys and pad buttons, as the settings file writes
// them: a key is named by what a US keyboard prints at its place, whatever the
// layout in use, so that a file means the same keys on every machine.
#pragma once

#include <string>
#include <string_view>

// Whether two names of the settings file are the same, case aside (ASCII).
bool SameName(std::string_view a, std::string_view b);

// "Z", "Left", "Keypad 5"; a place without a name is written "scancode N".
std::string ScancodeFileName(int scancode);
// The scancode a file name stands for (any case), or -1.
int ScancodeFromFileName(std::string_view name);
// Whether some keyboard has a key with that scancode: the HID usages SDL
// knows, short of the reserved ranges between them.
bool IsKeyScancode(int scancode);

// A key's label as a hint line names it: in capitals, Escape as ESC.
std::string HintKeyName(const std::string& label);

// "south", "dpad_left", "start".
std::string PadButtonFileName(int button);
// The button a file name stands for (any case), or -1.
int PadButtonFromFileName(std::string_view name);
// How the options screen shows the button: by its place, since what is
// printed on it differs from pad to pad.
const char* PadButtonLabel(int button);
