/*
 * Turns scancodes and pad button numbers into names and back through constant tables: keys by a
 * search over code and name pairs, buttons by their index. Writer and reader share a table, so a
 * named key or button reads back as the same number. A scancode without a name travels as a prefix
 * and its number. Names are compared through SameName, and a reader answers -1 for what it can't
 * place. No state is kept, so calls may come in any order.
 */
#include "KeyNames.h"

#include <array>
#include <cctype>
#include <charconv>

#include "OptionsDevice.h"

namespace {

struct SNamedCode {
  int Code;
  const char* Name;
};

// The keys of a full-size keyboard, Japanese ones included, by HID usage.
constexpr SNamedCode KeyNames[] = {
    {4, "A"},
    {5, "B"},
    {6, "C"},
    {7, "D"},
    {8, "E"},
    {9, "F"},
    {10, "G"},
    {11, "H"},
    {12, "I"},
    {13, "J"},
    {14, "K"},
    {15, "L"},
    {16, "M"},
    {17, "N"},
    {18, "O"},
    {19, "P"},
    {20, "Q"},
    {21, "R"},
    {22, "S"},
    {23, "T"},
    {24, "U"},
    {25, "V"},
    {26, "W"},
    {27, "X"},
    {28, "Y"},
    {29, "Z"},
    {30, "1"},
    {31, "2"},
    {32, "3"},
    {33, "4"},
    {34, "5"},
    {35, "6"},
    {36, "7"},
    {37, "8"},
    {38, "9"},
    {39, "0"},
    {40, "Return"},
    {41, "Escape"},
    {42, "Backspace"},
    {43, "Tab"},
    {44, "Space"},
    {45, "-"},
    {46, "="},
    {47, "["},
    {48, "]"},
    {49, "\\"},
    {50, "NonUS #"},
    {51, ";"},
    {52, "'"},
    {53, "`"},
    {54, ","},
    {55, "."},
    {56, "/"},
    {57, "CapsLock"},
    {58, "F1"},
    {59, "F2"},
    {60, "F3"},
    {61, "F4"},
    {62, "F5"},
    {63, "F6"},
    {64, "F7"},
    {65, "F8"},
    {66, "F9"},
    {67, "F10"},
    {68, "F11"},
    {69, "F12"},
    {70, "PrintScreen"},
    {71, "ScrollLock"},
    {72, "Pause"},
    {73, "Insert"},
    {74, "Home"},
    {75, "PageUp"},
    {76, "Delete"},
    {77, "End"},
    {78, "PageDown"},
    {79, "Right"},
    {80, "Left"},
    {81, "Down"},
    {82, "Up"},
    {83, "NumLock"},
    {84, "Keypad /"},
    {85, "Keypad *"},
    {86, "Keypad -"},
    {87, "Keypad +"},
    {88, "Keypad Enter"},
    {89, "Keypad 1"},
    {90, "Keypad 2"},
    {91, "Keypad 3"},
    {92, "Keypad 4"},
    {93, "Keypad 5"},
    {94, "Keypad 6"},
    {95, "Keypad 7"},
    {96, "Keypad 8"},
    {97, "Keypad 9"},
    {98, "Keypad 0"},
    {99, "Keypad ."},
    {100, "NonUS \\"},
    {101, "Menu"},
    {135, "Ro"},
    {136, "KatakanaHiragana"},
    {137, "Yen"},
    {138, "Henkan"},
    {139, "Muhenkan"},
    {144, "Hangul"},
    {145, "Hanja"},
    {224, "Left Ctrl"},
    {225, "Left Shift"},
    {226, "Left Alt"},
    {227, "Left GUI"},
    {228, "Right Ctrl"},
    {229, "Right Shift"},
    {230, "Right Alt"},
    {231, "Right GUI"},
};

// The closing space belongs to the prefix: std::from_chars skips no blanks, so the digits must
// start right after it.
constexpr const char* ScancodePrefix = "scancode ";

// The scancodes of keys, first and last of each range: the keyboard page up to
// the Asian keys, the keypad's extra keys, the modifiers, and the media and
// phone keys SDL adds past the page's end.
constexpr std::array<std::array<int, 2>, 4> KeyRanges = {
    {{4, 164}, {176, 221}, {224, 231}, {257, 290}}};

// File goes into the settings file, so changing one makes older files unreadable for that button;
// Label is only shown.
struct SPadName {
  const char* File;
  const char* Label;
};

// The row's index is the button number, so rows must keep the order of the PAD_ values.
constexpr std::array<SPadName, PAD_BUTTON_COUNT> PadNames = {{
    {"south", "SOUTH"},
    {"east", "EAST"},
    {"west", "WEST"},
    {"north", "NORTH"},
    {"back", "BACK"},
    {"guide", "GUIDE"},
    {"start", "START"},
    {"left_stick", "L-STICK"},
    {"right_stick", "R-STICK"},
    {"left_shoulder", "L-SHOULDER"},
    {"right_shoulder", "R-SHOULDER"},
    {"dpad_up", "D-PAD UP"},
    {"dpad_down", "D-PAD DOWN"},
    {"dpad_left", "D-PAD LEFT"},
    {"dpad_right", "D-PAD RIGHT"},
    {"misc", "MISC"},
    {"paddle1", "PADDLE 1"},
    {"paddle2", "PADDLE 2"},
    {"paddle3", "PADDLE 3"},
    {"paddle4", "PADDLE 4"},
    {"touchpad", "TOUCHPAD"},
}};

}  // namespace

// 29 gives "Z"; 150 has no row and gives "scancode 150".
std::string ScancodeFileName(int scancode) {
  for (const SNamedCode& key : KeyNames) {
    if (key.Code == scancode) return key.Name;
  }
  return ScancodePrefix + std::to_string(scancode);
}

int ScancodeFromFileName(std::string_view name) {
  for (const SNamedCode& key : KeyNames) {
    if (SameName(name, key.Name)) return key.Code;
  }
  const std::string_view prefix(ScancodePrefix);
  // At least one character must follow the prefix.
  if (name.size() <= prefix.size() || !SameName(name.substr(0, prefix.size()), prefix)) return -1;
  const std::string_view digits = name.substr(prefix.size());
  int code = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  // Parsing stops at the first character that is no digit, so "scancode 12x" fails on the end
  // check; a number too large for an int fails on the error.
  if (error != std::errc() || end != digits.data() + digits.size()) return -1;
  // Zero is no key at all.
  return code > 0 && code < SCANCODE_COUNT ? code : -1;
}

// Both ends of a range count: 164 is a key, 165 to 175 are not. A key needs no row in KeyNames to
// pass.
bool IsKeyScancode(int scancode) {
  for (const auto& [first, last] : KeyRanges) {
    if (scancode >= first && scancode <= last) return true;
  }
  return false;
}

std::string HintKeyName(const std::string& label) {
  if (SameName(label, "Escape")) return "ESC";
  std::string name = label;
  for (char& c : name) {
    // Only a to z change, so the bytes of a UTF-8 letter outside ASCII pass through whole.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

std::string PadButtonFileName(int button) {
  // The number indexes the table directly, so one outside it gets an empty name.
  if (button < 0 || button >= PAD_BUTTON_COUNT) return {};
  return PadNames[button].File;
}

int PadButtonFromFileName(std::string_view name) {
  for (int button = 0; button < PAD_BUTTON_COUNT; button++) {
    if (SameName(name, PadNames[button].File)) return button;
  }
  return -1;
}

const char* PadButtonLabel(int button) {
  // A number outside the table still gives text that can be drawn.
  if (button < 0 || button >= PAD_BUTTON_COUNT) return "?";
  return PadNames[button].Label;
}

bool SameName(std::string_view a, std::string_view b) {
  // Equal lengths keep the index inside both views below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++) {
    // std::tolower is undefined for negative values other than EOF, which a plain char may hold.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}
