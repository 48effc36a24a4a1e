#include "Settings.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "AtomicFile.h"
#include "KeyNames.h"
#include "OptionsDevice.h"

const SKeyBindings DefaultKeys = {SCANCODE_LEFT, SCANCODE_UP, SCANCODE_RIGHT, SCANCODE_DOWN,
                                  SCANCODE_Z,    SCANCODE_X,  SCANCODE_ESCAPE};
const SKeyBindings DefaultPadButtons = {PAD_DPAD_LEFT, PAD_DPAD_UP, PAD_DPAD_RIGHT, PAD_DPAD_DOWN,
                                        PAD_SOUTH,     PAD_EAST,    PAD_START};

namespace {

constexpr const char* Header =
    "# Verkuolin's settings. The game rewrites this file whenever an option\n"
    "# changes and keeps every line it does not know. Keys are named by their\n"
    "# place on a US keyboard, whatever the layout in use; the README lists\n"
    "# every setting.\n";

constexpr const char* GameSection = "verkuolin";
constexpr const char* VersionKey = "version";
// The game's own sections, in the order a new file lists them.
constexpr const char* Sections[] = {GameSection, "sound", "window", "keys", "pad"};
// The seven game keys in the [keys] and [pad] sections, in KEY_ order.
constexpr const char* GameKeyNames[KEY_COUNT] = {"left", "up",   "right", "down",
                                                 "fire", "skip", "pause"};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) s.remove_suffix(1);
  return s;
}

bool ParseInt(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseSwitch(std::string_view text, bool& value) {
  for (const char* on : {"on", "yes", "true", "1"}) {
    if (SameName(text, on)) {
      value = true;
      return true;
    }
  }
  for (const char* off : {"off", "no", "false", "0"}) {
    if (SameName(text, off)) {
      value = false;
      return true;
    }
  }
  return false;
}

const char* SwitchText(bool on) { return on ? "on" : "off"; }

// One setting the game reads and writes: where it is, how it reads, how it is
// written, and what a good value looks like, for the warning about a bad one.
struct SField {
  const char* Section;
  const char* Key;
  int Index;  // the game key, in [keys] and [pad]
  bool (*Read)(std::string_view value, int index, SSettings& settings);
  std::string (*Write)(const SSettings& settings, int index);
  const char* Expected;
};

bool ReadVolume(std::string_view text, int& volume) {
  int value = 0;
  if (!ParseInt(text, value) || value < 0 || value > MaxVolume) return false;
  volume = value;
  return true;
}

std::string ScaleText(int scale) { return scale == WindowScaleFit ? "fit" : std::to_string(scale); }

std::vector<SField> MakeFields() {
  std::vector<SField> fields = {
      {"sound", "music", 0,
       [](std::string_view v, int, SSettings& s) { return ReadVolume(v, s.MusicVolume); },
       [](const SSettings& s, int) { return std::to_string(s.MusicVolume); }, "0 to 10"},
      {"sound", "effects", 0,
       [](std::string_view v, int, SSettings& s) { return ReadVolume(v, s.EffectsVolume); },
       [](const SSettings& s, int) { return std::to_string(s.EffectsVolume); }, "0 to 10"},
      {"window", "scale", 0,
       [](std::string_view v, int, SSettings& s) {
         if (SameName(v, "fit")) {
           s.WindowScale = WindowScaleFit;
           return true;
         }
         int scale = 0;
         if (!ParseInt(v, scale) || scale < 1 || scale > MaxWindowScale) return false;
         s.WindowScale = scale;
         return true;
       },
       [](const SSettings& s, int) { return ScaleText(s.WindowScale); }, "1, 2, 3 or fit"},
      {"window", "fullscreen", 0,
       [](std::string_view v, int, SSettings& s) { return ParseSwitch(v, s.Fullscreen); },
       [](const SSettings& s, int) { return std::string(SwitchText(s.Fullscreen)); }, "on or off"},
      {"window", "frame_rate", 0,
       [](std::string_view v, int, SSettings& s) { return ParseSwitch(v, s.ShowFrameRate); },
       [](const SSettings& s, int) { return std::string(SwitchText(s.ShowFrameRate)); },
       "on or off"},
      {"window", "pause_on_focus_loss", 0,
       [](std::string_view v, int, SSettings& s) { return ParseSwitch(v, s.PauseOnFocusLoss); },
       [](const SSettings& s, int) { return std::string(SwitchText(s.PauseOnFocusLoss)); },
       "on or off"},
      {"window", "input_display", 0,
       [](std::string_view v, int, SSettings& s) { return ParseSwitch(v, s.ShowInput); },
       [](const SSettings& s, int) { return std::string(SwitchText(s.ShowInput)); }, "on or off"},
  };
  for (int key = 0; key < KEY_COUNT; key++) {
    fields.push_back({"keys", GameKeyNames[key], key,
                      [](std::string_view v, int i, SSettings& s) {
                        const int scancode = ScancodeFromFileName(v);
                        if (scancode < 0) return false;
                        s.Keys[i] = scancode;
                        return true;
                      },
                      [](const SSettings& s, int i) { return ScancodeFileName(s.Keys[i]); },
                      "a key's name"});
  }
  for (int key = 0; key < KEY_COUNT; key++) {
    fields.push_back({"pad", GameKeyNames[key], key,
                      [](std::string_view v, int i, SSettings& s) {
                        const int button = PadButtonFromFileName(v);
                        if (button < 0) return false;
                        s.PadButtons[i] = button;
                        return true;
                      },
                      [](const SSettings& s, int i) { return PadButtonFileName(s.PadButtons[i]); },
                      "a pad button's name"});
  }
  return fields;
}

const std::vector<SField>& Fields() {
  static const std::vector<SField> fields = MakeFields();
  return fields;
}

const SField* FindField(std::string_view section, std::string_view key) {
  for (const SField& field : Fields()) {
    if (SameName(section, field.Section) && SameName(key, field.Key)) return &field;
  }
  return nullptr;
}

// Whether `text` is UTF-8 without NUL bytes: anything else is no settings file.
bool IsText(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned lead = byte(i);
    if (lead == 0) return false;
    std::size_t follow = 0;
    // The second byte's range rules out overlong forms, surrogates and code
    // points past U+10FFFF.
    unsigned low = 0x80;
    unsigned high = 0xbf;
    if (lead < 0x80) {
      follow = 0;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      follow = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      follow = 2;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      follow = 3;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    if (follow >= text.size() - i) return false;
    for (std::size_t k = 1; k <= follow; k++) {
      const unsigned next = byte(i + k);
      if (k == 1 ? (next < low || next > high) : (next & 0xc0) != 0x80) return false;
    }
    i += follow + 1;
  }
  return true;
}

// One line of an INI file.
struct SLine {
  enum EKind { Blank, Comment, Section, KeyValue, Junk };
  EKind Kind = Blank;
  std::string_view Name;  // the section's, or the value's key
  std::string_view Value;
};

SLine ParseLine(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  const std::string_view line = Trim(raw);
  SLine parsed;
  if (line.empty()) return parsed;
  if (line.front() == '#' || line.front() == ';') {
    parsed.Kind = SLine::Comment;
  } else if (line.front() == '[') {
    if (line.back() != ']') {
      parsed.Kind = SLine::Junk;
    } else {
      parsed.Kind = SLine::Section;
      parsed.Name = Trim(line.substr(1, line.size() - 2));
    }
  } else {
    const std::size_t equals = line.find('=');
    parsed.Kind = equals == std::string_view::npos || equals == 0 ? SLine::Junk : SLine::KeyValue;
    if (parsed.Kind == SLine::KeyValue) {
      parsed.Name = Trim(line.substr(0, equals));
      parsed.Value = Trim(line.substr(equals + 1));
    }
  }
  return parsed;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

SSettingsRead ReadSettingsText(std::string_view text, SSettings& settings) {
  SSettingsRead read;
  const auto damaged = [&read](std::string reason) {
    read.Status = SSettingsRead::Damaged;
    read.Reason = std::move(reason);
    read.Warnings.clear();
    return read;
  };
  if (!IsText(text)) return damaged("it is not text");
  SSettings found;
  std::string_view section;
  int version = 0;
  bool versionSeen = false;
  const std::vector<std::string_view> lines = SplitLines(text);
  for (std::size_t n = 0; n < lines.size(); n++) {
    const SLine line = ParseLine(lines[n]);
    const std::string where = "line " + std::to_string(n + 1);
    if (line.Kind == SLine::Junk)
      return damaged(where + " is neither a [section] nor a key = value");
    if (line.Kind == SLine::Section) section = line.Name;
    if (line.Kind != SLine::KeyValue) continue;
    if (SameName(section, GameSection) && SameName(line.Name, VersionKey)) {
      if (!ParseInt(line.Value, version) || version < 1) {
        return damaged(where + ": the version is not a whole number from 1 up");
      }
      versionSeen = true;
      continue;
    }
    const SField* field = FindField(section, line.Name);
    if (field == nullptr) continue;
    if (!field->Read(line.Value, field->Index, found)) {
      // The last line of a key counts, so an earlier good one gives way too.
      const std::string fallback = field->Write(SSettings{}, field->Index);
      field->Read(fallback, field->Index, found);
      read.Warnings.push_back(where + ": [" + std::string(field->Section) + "] " + field->Key +
                              " = " + std::string(line.Value) + " is not " + field->Expected +
                              "; using " + fallback);
    }
  }
  if (!versionSeen) return damaged("it has no [verkuolin] version line");
  if (version > SettingsVersion) {
    read.Status = SSettingsRead::Newer;
    read.Warnings.clear();
    read.Reason = "it was written by a newer version of the game (settings version " +
                  std::to_string(version) + "; this one reads up to " +
                  std::to_string(SettingsVersion) + ")";
    return read;
  }
  settings = found;
  return read;
}

std::string WriteSettingsText(const SSettings& settings, std::string_view previous) {
  std::vector<std::string> lines;
  if (previous.empty()) {
    for (std::string_view line : SplitLines(Header)) lines.emplace_back(line);
  } else {
    for (std::string_view line : SplitLines(previous)) lines.emplace_back(line);
  }
  // Where each of the game's sections was last seen: new values go after it.
  std::vector<int> sectionEnd(std::size(Sections), -1);
  std::vector<bool> written(Fields().size(), false);
  bool versionWritten = false;
  int section = -1;  // index into Sections, or -1 for another one
  for (std::size_t n = 0; n < lines.size(); n++) {
    const SLine line = ParseLine(lines[n]);
    if (line.Kind == SLine::Section) {
      section = -1;
      for (std::size_t s = 0; s < std::size(Sections); s++) {
        if (SameName(line.Name, Sections[s])) section = static_cast<int>(s);
      }
    }
    if (section >= 0 && (line.Kind == SLine::Section || line.Kind == SLine::KeyValue)) {
      sectionEnd[section] = static_cast<int>(n);
    }
    if (line.Kind != SLine::KeyValue || section < 0) continue;
    if (section == 0 && SameName(line.Name, VersionKey)) {
      lines[n] = std::string(VersionKey) + " = " + std::to_string(SettingsVersion);
      versionWritten = true;
      continue;
    }
    const SField* field = FindField(Sections[section], line.Name);
    if (field == nullptr) continue;
    lines[n] = std::string(field->Key) + " = " + field->Write(settings, field->Index);
    written[field - Fields().data()] = true;
  }
  // What the file lacks goes at the end of its section, or into a new section at the end.
  for (std::size_t s = 0; s < std::size(Sections); s++) {
    std::vector<std::string> missing;
    if (s == 0 && !versionWritten) {
      missing.push_back(std::string(VersionKey) + " = " + std::to_string(SettingsVersion));
    }
    for (std::size_t f = 0; f < Fields().size(); f++) {
      const SField& field = Fields()[f];
      if (!written[f] && SameName(field.Section, Sections[s])) {
        missing.push_back(std::string(field.Key) + " = " + field.Write(settings, field.Index));
      }
    }
    if (missing.empty()) continue;
    if (sectionEnd[s] < 0) {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + std::string(Sections[s]) + "]");
      lines.insert(lines.end(), missing.begin(), missing.end());
      continue;
    }
    const int at = sectionEnd[s] + 1;
    lines.insert(lines.begin() + at, missing.begin(), missing.end());
    for (int& end : sectionEnd) {
      if (end >= at) end += static_cast<int>(missing.size());
    }
  }
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

std::string DefaultSettingsPath() {
  // XDG's base directory rules: a relative XDG_CONFIG_HOME is to be ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/verkuolin/settings.ini";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != 0) return std::string(home) + "/.config/verkuolin/settings.ini";
  return {};
}

CSettingsFile::CSettingsFile(std::string path, FReport report)
    : FilePath(std::move(path)), Reporter(std::move(report)) {}

void CSettingsFile::Report(const std::string& line) {
  if (Reporter) {
    Reporter(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

SSettings CSettingsFile::Load() {
  SSettings settings;
  Text.clear();
  if (FilePath.empty()) {
    Writable = false;
    Report("settings: neither XDG_CONFIG_HOME nor HOME is set; settings last until the game ends");
    return settings;
  }
  bool missing = false;
  std::string error;
  if (!ReadWholeFile(FilePath, Text, missing, error)) {
    Text.clear();
    if (missing) return settings;
    // Writing would replace a file that may well be fine: leave it be.
    Writable = false;
    Report("settings: " + error + "; using the defaults, and changes last until the game ends");
    return settings;
  }
  const SSettingsRead read = ReadSettingsText(Text, settings);
  for (const std::string& warning : read.Warnings) Report("settings: " + FilePath + " " + warning);
  if (read.Status == SSettingsRead::Read) return settings;

  Text.clear();
  const char* suffix = read.Status == SSettingsRead::Newer ? ".newer-" : ".damaged-";
  const std::string aside = MoveAside(FilePath, suffix, error);
  if (aside.empty()) {
    Writable = false;
    Report("settings: " + FilePath + " is not used: " + read.Reason + ", and it " + error +
           "; using the defaults, and changes last until the game ends");
    return settings;
  }
  Report("settings: " + FilePath + " is not used: " + read.Reason + "; kept as " + aside +
         "; using the defaults");
  return settings;
}

void CSettingsFile::Save(const SSettings& settings) {
  if (!Writable) return;
  std::string text = WriteSettingsText(settings, Text);
  std::string error;
  const std::size_t slash = FilePath.rfind('/');
  bool saved =
      slash == std::string::npos || slash == 0 || MakeFolders(FilePath.substr(0, slash), error);
  saved = saved && WriteFileAtomically(FilePath, text, error);
  if (saved) {
    Text = std::move(text);
    LastWriteError.clear();
    return;
  }
  // The same trouble on every change would flood the terminal.
  if (error != LastWriteError)
    Report("settings: " + error + "; the change lasts until the game ends");
  LastWriteError = error;
}
