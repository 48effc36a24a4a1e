// What a player sets: volumes, the window, the overlay, the focus pause and
// the keys; and the file that keeps it between runs, an INI file in the
// player's configuration folder.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Main.h"
#include "OptionsDevice.h"

// The window's size as a multiple of the picture, up to MaxWindowScale; 0
// fits the screen.
inline constexpr int WindowScaleFit = 0;
inline constexpr int MaxWindowScale = 3;
inline constexpr int MaxVolume = 10;

// The physical keys and pad buttons of the seven game keys, in KEY_ order.
using SKeyBindings = std::array<int, KEY_COUNT>;
extern const SKeyBindings DefaultKeys;
extern const SKeyBindings DefaultPadButtons;

// What a key or pad button the game keeps for itself does, or null for one a
// game key may have: F1 opens the options screen, F2 the practice screen, F11
// switches fullscreen; Back is the pad's F1 and Guide its F2.
const char* ReservedKeyUse(int scancode);
const char* ReservedPadButtonUse(int button);

struct SSettings {
  int MusicVolume = MaxVolume;  // 0 to MaxVolume
  int EffectsVolume = MaxVolume;
  int WindowScale = 1;  // 1, 2, 3 or WindowScaleFit
  bool Fullscreen = false;
  bool ShowFrameRate = true;
  bool PauseOnFocusLoss = true;
  bool ShowHints = true;     // the key hints on the title, the countdown and the pause
  int Pacing = PACING_AUTO;  // PACING_AUTO, PACING_DISPLAY or PACING_TIMER
  bool DemoSound = false;    // the demo on the title is heard
  bool ShowInput = false;    // the seven keys shown on the panel while playing
  SKeyBindings Keys = DefaultKeys;
  SKeyBindings PadButtons = DefaultPadButtons;
  int RetryKey = SCANCODE_R;  // starts a practice section again (a pad's Back does too)

  bool operator==(const SSettings&) const = default;
};

// The version of the file this game writes; a newer one is not read.
inline constexpr int SettingsVersion = 1;

// What reading a settings text found.
struct SSettingsRead {
  enum EStatus { Read, Damaged, Newer };
  EStatus Status = Read;
  std::string Reason;  // why it is damaged or newer, for the player
  // One line for each value that was not understood and was replaced by its default.
  std::vector<std::string> Warnings;
};

// Reads the settings from the text of a file. Missing and bad values keep
// their defaults; what the game doesn't know is left for WriteSettingsText.
// Every game key ends with a key and a pad button of its own that the options
// screen would take: a line binding one that is reserved, no key, or already
// another game key's by an earlier line is refused with a warning.
SSettingsRead ReadSettingsText(std::string_view text, SSettings& settings);

// The text of the file with `settings` in it: `previous` (the file as read, or
// empty for a new one) with the game's values replaced or added, and every
// line the game doesn't know, comments among them, kept as it was.
std::string WriteSettingsText(const SSettings& settings, std::string_view previous);

// $XDG_CONFIG_HOME/verkuolin/settings.ini, or ~/.config/verkuolin/settings.ini
// when that is not set; empty when neither it nor HOME is.
std::string DefaultSettingsPath();

// The settings file of this run: read once at start, written whole after
// every change. Nothing here ever stops the game: trouble is reported on
// standard error once and the game goes on with what it has.
class CSettingsFile {
 public:
  using FReport = std::function<void(const std::string& line)>;
  // An empty path keeps the settings for this run only. Reports go to
  // standard error unless `report` takes them.
  explicit CSettingsFile(std::string path, FReport report = {});

  // The settings in the file, or the defaults: a missing file is a first
  // start; a damaged one is moved aside; one from a newer version is left as
  // it is and never written, the settings lasting until the game ends.
  SSettings Load();
  // Replaces the file with `settings`, keeping the lines the game doesn't know.
  void Save(const SSettings& settings);

  const std::string& Path() const { return FilePath; }

 private:
  void Report(const std::string& line);

  std::string FilePath;
  FReport Reporter;
  // The file's text as last read or written: its unknown lines go on being kept.
  std::string Text;
  // False when writing would lose a file: one that could be neither read nor
  // set aside, or one of a newer version.
  bool Writable = true;
  std::string LastWriteError;
};
