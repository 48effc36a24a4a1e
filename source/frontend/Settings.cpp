/*
 * Converts settings to and from the lines of an INI file, and loads and saves that file. One table
 * of fields serves both directions: ReadSettingsText looks up each key in it, and
 * WriteSettingsText takes the values to write from it. Key and pad bindings are collected while
 * reading and settled together by ReadBindings, since they can trade places. CSettingsFile
 * remembers the text last read or written so that Save can keep unknown lines, so Load has to come
 * before Save. Load also decides whether Save may write at all.
 */
#include "Settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "AtomicFile.h"
#include "KeyNames.h"
#include "OptionsDevice.h"

// In the order of GameKeyNames: the four directions, then fire, skip and pause. The pad's defaults
// below follow the same order.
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

// Far more than any settings file kept by hand; a larger one is not read.
constexpr std::size_t MaxFileBytes = 1u << 20;

// This section must stay first in Sections: WriteSettingsText takes index 0 as the place of the
// version line.
constexpr const char* GameSection = "verkuolin";
constexpr const char* VersionKey = "version";
// The game's own sections, in the order a new file lists them.
constexpr const char* Sections[] = {GameSection, "sound", "window", "keys", "pad"};
// The seven game keys in the [keys] and [pad] sections, in KEY_ order.
constexpr const char* GameKeyNames[KEY_COUNT] = {"left", "up",   "right", "down",
                                                 "fire", "skip", "pause"};

// Returns a view into the same text. The characters go to isspace as unsigned char because it is
// undefined for negative values, which bytes of UTF-8 may have.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) s.remove_suffix(1);
  return s;
}

bool ParseInt(std::string_view text, int& value) {
  // from_chars stops at the first character that is no part of the number, so the end is compared
  // too: "5x" is refused. `value` has become 5 by then, which is why callers parse into a local
  // variable.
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
  // Null for a binding: those are read together, by ReadBindings.
  bool (*Read)(std::string_view value, int index, SSettings& settings);
  // What this writes for the default settings must be accepted by Read, because ReadSettingsText
  // feeds it back to restore the default after a bad value.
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

// Keys and pad buttons: how a game key's binding is named, and which ones the
// options screen would not take.
struct SBindingKind {
  const char* Section;
  // A pointer to member, so that ReadBindings can work on the keys or the pad buttons with the
  // same code.
  SKeyBindings SSettings::*Bindings;
  const SKeyBindings* Defaults;
  int (*Parse)(std::string_view name);  // -1 when the name is of nothing
  std::string (*Name)(int code);
  // Why no game key may have it ("kept for switching fullscreen"), or empty.
  std::string (*Refusal)(int code);
  std::string (*WriteKey)(const SSettings& settings, int index);
  const char* Expected;
};

// The position of a kind here is also its index in ReadSettingsText's bindingLines. The lambdas
// capture nothing, as they are stored as plain function pointers.
const SBindingKind BindingKinds[] = {
    {"keys", &SSettings::Keys, &DefaultKeys, ScancodeFromFileName, ScancodeFileName,
     [](int code) {
       if (!IsKeyScancode(code)) return std::string("no key of any keyboard");
       const char* use = ReservedKeyUse(code);
       return use == nullptr ? std::string() : std::string("kept for ") + use;
     },
     [](const SSettings& s, int i) { return ScancodeFileName(s.Keys[i]); }, "a key's name"},
    {"pad", &SSettings::PadButtons, &DefaultPadButtons, PadButtonFromFileName, PadButtonFileName,
     [](int code) {
       const char* use = ReservedPadButtonUse(code);
       return use == nullptr ? std::string() : std::string("kept for ") + use;
     },
     [](const SSettings& s, int i) { return PadButtonFileName(s.PadButtons[i]); },
     "a pad button's name"},
};

// The names of the pacings in the file, in PACING_ order.
constexpr const char* PacingNames[PACING_COUNT] = {"auto", "display", "16ms"};

// The index of the name is the value stored, and the field's writer indexes PacingNames with it,
// so Pacing must stay from 0 to PACING_COUNT - 1.
bool ReadPacing(std::string_view text, int& pacing) {
  for (int p = 0; p < PACING_COUNT; p++) {
    if (SameName(text, PacingNames[p])) {
      pacing = p;
      return true;
    }
  }
  return false;
}

// Within a section, the order here is the order in which missing settings are added to a file.
std::vector<SField> MakeFields() {
  std::vector<SField> fields = {
      {"sound", "music", 0,
       [](std::string_view v, int, SSettings& s) { return ReadVolume(v, s.MusicVolume); },
       [](const SSettings& s, int) { return std::to_string(s.MusicVolume); }, "0 to 10"},
      {"sound", "effects", 0,
       [](std::string_view v, int, SSettings& s) { return ReadVolume(v, s.EffectsVolume); },
       [](const SSettings& s, int) { return std::to_string(s.EffectsVolume); }, "0 to 10"},
      {"sound", "demo_sound", 0,
       [](std::string_view v, int, SSettings& s) { return ParseSwitch(v, s.DemoSound); },
       [](const SSettings& s, int) { return std::string(SwitchText(s.DemoSound)); }, "on or off"},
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
      {"window", "hints", 0,
       [](std::string_view v, int, SSettings& s) { return ParseSwitch(v, s.ShowHints); },
       [](const SSettings& s, int) { return std::string(SwitchText(s.ShowHints)); }, "on or off"},
      {"window", "pacing", 0,
       [](std::string_view v, int, SSettings& s) { return ReadPacing(v, s.Pacing); },
       [](const SSettings& s, int) { return std::string(PacingNames[s.Pacing]); },
       "auto, display or 16ms"},
      {"window", "input_display", 0,
       [](std::string_view v, int, SSettings& s) { return ParseSwitch(v, s.ShowInput); },
       [](const SSettings& s, int) { return std::string(SwitchText(s.ShowInput)); }, "on or off"},
  };
  for (const SBindingKind& kind : BindingKinds) {
    for (int key = 0; key < KEY_COUNT; key++) {
      // Read is null, which tells ReadSettingsText to note the line and leave the binding to
      // ReadBindings.
      fields.push_back(
          {kind.Section, GameKeyNames[key], key, nullptr, kind.WriteKey, kind.Expected});
    }
  }
  // Practice's key: none that the game keeps for itself (nor, once the game
  // keys are bound, one of theirs).
  fields.push_back({"keys", "retry", 0,
                    [](std::string_view v, int, SSettings& s) {
                      // A clash with a game key cannot be judged here, as later lines may still
                      // move the bindings. ReadSettingsText tests it once they are settled.
                      const int code = ScancodeFromFileName(v);
                      if (code < 0 || !IsKeyScancode(code) || ReservedKeyUse(code) != nullptr) {
                        return false;
                      }
                      s.RetryKey = code;
                      return true;
                    },
                    [](const SSettings& s, int) { return ScancodeFileName(s.RetryKey); },
                    "a key's name that is no game key's"});
  return fields;
}

const std::vector<SField>& Fields() {
  // Built once and not changed afterwards, so the pointers FindField returns stay valid and can be
  // turned back into indexes.
  static const std::vector<SField> fields = MakeFields();
  return fields;
}

// Null for a setting the game does not know; both reading and writing then pass over the line.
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
    // How many continuation bytes the lead byte calls for. 0x80 to 0xc1 and anything above 0xf4
    // cannot lead a sequence and are refused below.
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
      // E0 A0 80 is U+0800, the first code point that needs three bytes; a lower second byte would
      // be an overlong form.
      if (lead == 0xe0) low = 0xa0;
      // ED 9F BF is U+D7FF, the last code point before the surrogates.
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      follow = 3;
      if (lead == 0xf0) low = 0x90;
      // F4 8F BF BF is U+10FFFF, the last code point there is.
      if (lead == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its bytes are read: E2 as the
    // last byte calls for 2 more where only 1 byte, itself, is left.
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

// The name and value are views into `raw`, so that text must outlive the result and stay unchanged
// while they are used.
SLine ParseLine(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  const std::string_view line = Trim(raw);
  SLine parsed;
  if (line.empty()) return parsed;
  if (line.front() == '#' || line.front() == ';') {
    parsed.Kind = SLine::Comment;
  } else if (line.front() == '[') {
    // A lone [ does not end in ] and so is junk, which also keeps line.size() - 2 from wrapping
    // around below.
    if (line.back() != ']') {
      parsed.Kind = SLine::Junk;
    } else {
      parsed.Kind = SLine::Section;
      parsed.Name = Trim(line.substr(1, line.size() - 2));
    }
  } else {
    const std::size_t equals = line.find('=');
    // Only the first = divides the line, so a value may contain another. A line that begins with =
    // has no key and is junk. Comments are recognised only at the start of a line: in "music = 5 #
    // low" the value is "5 # low", which is no number.
    parsed.Kind = equals == std::string_view::npos || equals == 0 ? SLine::Junk : SLine::KeyValue;
    if (parsed.Kind == SLine::KeyValue) {
      parsed.Name = Trim(line.substr(0, equals));
      parsed.Value = Trim(line.substr(equals + 1));
    }
  }
  return parsed;
}

// A newline at the end starts no further line: "a\n" gives one line and "a\n\n" gives two, the
// second empty. WriteSettingsText ends each line with a newline, so the blank lines of a file do
// not multiply from save to save.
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

// A warning and the line it is about, for putting the warnings in the file's order.
using SLineWarning = std::pair<std::size_t, std::string>;

// The line that bound a game key last, numbered from 0.
struct SBindingLine {
  // Stays 0 for a game key without a line, so Seen is what tells such a key from one bound on the
  // first line.
  std::size_t Line = 0;
  std::string_view Value;
  bool Seen = false;
};

// Binds the game keys as the options screen would have, starting from the
// defaults, line by line in the file's order: a game key takes its key, and
// the game key that had it (by default, or by a trade) gets the old one in
// exchange. A key already bound by an earlier line stays with it.
void ReadBindings(const SBindingKind& kind, const std::array<SBindingLine, KEY_COUNT>& lines,
                  SSettings& settings, std::vector<SLineWarning>& warnings) {
  SKeyBindings& bindings = settings.*kind.Bindings;
  bindings = *kind.Defaults;
  std::array<int, KEY_COUNT> order{};
  for (int key = 0; key < KEY_COUNT; key++) order[key] = key;
  std::sort(order.begin(), order.end(),
            [&lines](int a, int b) { return lines[a].Line < lines[b].Line; });
  // Marks the game keys whose line has been accepted. Their bindings are fixed, while the others
  // may still be moved by a trade.
  std::array<bool, KEY_COUNT> claimed{};
  std::vector<std::pair<int, std::string>> refused;  // the game key, and why
  for (const int key : order) {
    if (!lines[key].Seen) continue;
    const int code = kind.Parse(lines[key].Value);
    std::string refusal = code < 0 ? std::string("not ") + kind.Expected : kind.Refusal(code);
    // Stops at the first reason found. Only claimed keys stand in the way; one that holds the code
    // by default or by a trade gives it up below.
    for (int other = 0; other < KEY_COUNT && refusal.empty(); other++) {
      if (claimed[other] && bindings[other] == code)
        refusal = std::string(GameKeyNames[other]) + "'s already";
    }
    if (!refusal.empty()) {
      refused.emplace_back(key, std::move(refusal));
      continue;
    }
    // With only "fire = X" in [keys], skip holds X by default and fire holds Z: skip receives Z
    // here and fire takes X after the loop. As keys are exchanged and not just overwritten, no two
    // game keys end up with the same one.
    for (int& other : bindings) {
      if (other == code) other = bindings[key];
    }
    bindings[key] = code;
    claimed[key] = true;
  }
  // Reported only after all lines are applied, because a later trade can still move the key of a
  // refused line. With an unreadable "up" followed by "left = Up", the up key ends with the left
  // arrow, and that is what the warning names.
  for (const auto& [key, refusal] : refused) {
    warnings.emplace_back(lines[key].Line, "[" + std::string(kind.Section) + "] " +
                                               GameKeyNames[key] + " = " +
                                               std::string(lines[key].Value) + " is " + refusal +
                                               "; using " + kind.Name(bindings[key]));
  }
}

// Editors on Windows begin a UTF-8 file with a byte-order mark: it belongs to
// no line, and is written back as it was found.
constexpr std::string_view ByteOrderMark = "\xef\xbb\xbf";

}  // namespace

// The text completes "kept for " in a warning; null means that a game key may have it.
const char* ReservedKeyUse(int scancode) {
  if (scancode == SCANCODE_F1) return "opening the options screen";
  if (scancode == SCANCODE_F2) return "opening the practice screen";
  if (scancode == SCANCODE_F11) return "switching fullscreen";
  return nullptr;
}

const char* ReservedPadButtonUse(int button) {
  if (button == PAD_BACK) return "opening the options screen";
  if (button == PAD_GUIDE) return "opening the practice screen";
  return nullptr;
}

// Works on a fresh set of defaults and copies it to `settings` only at the end, so a damaged or
// newer file leaves the caller's settings as they were.
SSettingsRead ReadSettingsText(std::string_view text, SSettings& settings) {
  SSettingsRead read;
  // Damage gives a single reason for the whole file.
  const auto damaged = [&read](std::string reason) {
    read.Status = SSettingsRead::Damaged;
    read.Reason = std::move(reason);
    read.Warnings.clear();
    return read;
  };
  if (!IsText(text)) return damaged("it is not text");
  // Left in place, the mark would become part of the first line, and a [section] there would no
  // longer begin with its bracket.
  if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
    text.remove_prefix(ByteOrderMark.size());
  SSettings found;
  std::string_view section;
  int version = 0;
  bool versionSeen = false;
  std::vector<SLineWarning> warnings;
  std::size_t retryLine = 0;
  // One row for each binding kind, one place for each game key.
  std::array<std::array<SBindingLine, KEY_COUNT>, std::size(BindingKinds)> bindingLines{};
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
      // The version line may stand after other settings, so whether it is present and how new it
      // is are judged only after the last line.
      versionSeen = true;
      continue;
    }
    const SField* field = FindField(section, line.Name);
    // Unknown settings give no warning, since the file may hold lines that are not the game's.
    if (field == nullptr) continue;
    // Kept for the warning below, which can only be made once the game keys are settled.
    if (SameName(field->Key, "retry")) retryLine = n;
    if (field->Read == nullptr) {
      // The last line of a game key counts, so an earlier good one gives way too.
      for (std::size_t kind = 0; kind < std::size(BindingKinds); kind++) {
        if (SameName(field->Section, BindingKinds[kind].Section))
          bindingLines[kind][field->Index] = {n, line.Value, true};
      }
      continue;
    }
    // The default is read back in because an earlier line may already have set a value: "music =
    // 7" followed by "music = loud" ends at the default, as the warning says, and not at 7.
    if (!field->Read(line.Value, field->Index, found)) {
      const std::string fallback = field->Write(SSettings{}, field->Index);
      field->Read(fallback, field->Index, found);
      warnings.emplace_back(n, "[" + std::string(field->Section) + "] " + field->Key + " = " +
                                   std::string(line.Value) + " is not " + field->Expected +
                                   "; using " + fallback);
    }
  }
  if (!versionSeen) return damaged("it has no [verkuolin] version line");
  if (version > SettingsVersion) {
    read.Status = SSettingsRead::Newer;
    read.Reason = "it was written by a newer version of the game (settings version " +
                  std::to_string(version) + "; this one reads up to " +
                  std::to_string(SettingsVersion) + ")";
    return read;
  }
  // Must come before the retry key is compared, since that needs the final game keys.
  for (std::size_t kind = 0; kind < std::size(BindingKinds); kind++) {
    ReadBindings(BindingKinds[kind], bindingLines[kind], found, warnings);
  }
  for (int key = 0; key < KEY_COUNT; key++) {
    // A retry key equal to the default is passed over, as it has nothing else to fall back to.
    // After one clash RetryKey is the default, so at most one warning results. Any other value was
    // set by a line in the file, so retryLine is then that line.
    if (found.Keys[key] != found.RetryKey || found.RetryKey == SSettings{}.RetryKey) continue;
    warnings.emplace_back(retryLine, "[keys] retry = " + ScancodeFileName(found.RetryKey) + " is " +
                                         GameKeyNames[key] + "'s already; using " +
                                         ScancodeFileName(SSettings{}.RetryKey));
    found.RetryKey = SSettings{}.RetryKey;
  }
  // The warnings about bindings and the retry key were added after the rest; sorting puts them
  // back into the order of the file.
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const SLineWarning& a, const SLineWarning& b) { return a.first < b.first; });
  for (const auto& [n, warning] : warnings) {
    read.Warnings.push_back("line " + std::to_string(n + 1) + ": " + warning);
  }
  settings = found;
  return read;
}

// Edits the previous text in place: known settings are rewritten where they stand, missing ones
// are added, and the other lines keep their order and wording.
std::string WriteSettingsText(const SSettings& settings, std::string_view previous) {
  const bool marked = previous.substr(0, ByteOrderMark.size()) == ByteOrderMark;
  if (marked) previous.remove_prefix(ByteOrderMark.size());
  std::vector<std::string> lines;
  // Without earlier text the explanatory header is the starting point, and the sections are then
  // appended to it.
  if (previous.empty()) {
    for (std::string_view line : SplitLines(Header)) lines.emplace_back(line);
  } else {
    for (std::string_view line : SplitLines(previous)) lines.emplace_back(line);
  }
  // Where each of the game's sections was last seen: new values go after it.
  std::vector<int> sectionEnd(std::size(Sections), -1);
  // One flag for each entry of Fields(), at the same index.
  std::vector<bool> written(Fields().size(), false);
  bool versionWritten = false;
  int section = -1;  // index into Sections, or -1 for another one
  for (std::size_t n = 0; n < lines.size(); n++) {
    const SLine line = ParseLine(lines[n]);
    if (line.Kind == SLine::Section) {
      // Lines under a section that is not the game's are left alone, even when a key there has the
      // name of a known setting.
      section = -1;
      for (std::size_t s = 0; s < std::size(Sections); s++) {
        if (SameName(line.Name, Sections[s])) section = static_cast<int>(s);
      }
    }
    // Blank lines and comments do not move the end, so an added value lands right below the
    // section's last setting and not after the gap or the comment that leads into the next
    // section.
    if (section >= 0 && (line.Kind == SLine::Section || line.Kind == SLine::KeyValue)) {
      sectionEnd[section] = static_cast<int>(n);
    }
    if (line.Kind != SLine::KeyValue || section < 0) continue;
    if (section == 0 && SameName(line.Name, VersionKey)) {
      // line.Name is a view into the string replaced here, so `line` must not be used after this
      // assignment; the same holds for the assignment below.
      lines[n] = std::string(VersionKey) + " = " + std::to_string(SettingsVersion);
      versionWritten = true;
      continue;
    }
    const SField* field = FindField(Sections[section], line.Name);
    if (field == nullptr) continue;
    // A setting that occurs twice is rewritten at both places with the same value, so it does not
    // matter which of them counts when the file is read.
    lines[n] = std::string(field->Key) + " = " + field->Write(settings, field->Index);
    // FindField's pointer leads into the vector behind Fields(), so the difference is the field's
    // index.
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
    // A new section goes to the very end, so the recorded ends of the others still hold. The blank
    // line is left out when the text already ends with one.
    if (sectionEnd[s] < 0) {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + std::string(Sections[s]) + "]");
      lines.insert(lines.end(), missing.begin(), missing.end());
      continue;
    }
    const int at = sectionEnd[s] + 1;
    lines.insert(lines.begin() + at, missing.begin(), missing.end());
    // Sections further down have moved by as many lines as were inserted. With ends at 4 and 9,
    // three values inserted at 5 make the second end 12, while the first stays at 4. Without this,
    // later values would land in the wrong section.
    for (int& end : sectionEnd) {
      if (end >= at) end += static_cast<int>(missing.size());
    }
  }
  // The mark was removed before the lines were split and is put back only if the previous text had
  // it.
  std::string text(marked ? ByteOrderMark : std::string_view());
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// Empty when neither variable serves, which Load takes as having no file at all. With
// XDG_CONFIG_HOME=conf and HOME=/home/me the result is /home/me/.config/verkuolin/settings.ini.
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
  // Without a reporter the lines go to the error output, so they are not lost.
  if (Reporter) {
    Reporter(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// Returns usable settings in every case: those of the file, or the defaults. What differs is
// whether Writable stays set and whether Text is kept for the next Save.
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
  if (!ReadRegularFile(FilePath, MaxFileBytes, Text, missing, error)) {
    Text.clear();
    // A file that does not exist yet is no trouble: Writable is left alone, so the first Save can
    // create it.
    if (missing) return settings;
    // Writing would replace a file that may well be fine: leave it be.
    Writable = false;
    Report("settings: " + error + "; using the defaults, and changes last until the game ends");
    return settings;
  }
  // Warnings do not stop the file from being used. Its text is kept, and the next Save replaces
  // the bad values with those in use.
  const SSettingsRead read = ReadSettingsText(Text, settings);
  for (const std::string& warning : read.Warnings) Report("settings: " + FilePath + " " + warning);
  if (read.Status == SSettingsRead::Read) return settings;

  // The text of a file that is not used must not be the base of a later Save, which would carry
  // its lines into the new file.
  Text.clear();
  if (read.Status == SSettingsRead::Newer) {
    // That version may come back to it: this one neither renames nor rewrites it.
    Writable = false;
    Report("settings: " + FilePath + " is not used: " + read.Reason +
           "; using the defaults, and changes last until the game ends");
    return settings;
  }
  const std::string aside = MoveAside(FilePath, ".damaged-", error);
  // The defaults may be written under the old name only once the damaged file has been renamed. If
  // that failed, saving is turned off so that its contents stay on the disk.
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

// Does nothing once Load has cleared Writable; the change then lives only in the caller's
// settings.
void CSettingsFile::Save(const SSettings& settings) {
  if (!Writable) return;
  // The base is the text last read or written, not what the disk holds now.
  std::string text = WriteSettingsText(settings, Text);
  std::string error;
  // A bare file name, or one directly under the root, has no folder to make. Otherwise the part
  // before the last slash is created first, since a new user may lack it.
  const std::size_t slash = FilePath.rfind('/');
  bool saved =
      slash == std::string::npos || slash == 0 || MakeFolders(FilePath.substr(0, slash), error);
  saved = saved && WriteFileAtomically(FilePath, text, error);
  if (saved) {
    // Moves on only after a successful write, so that after a failure the next Save starts again
    // from the last text known to be in the file.
    Text = std::move(text);
    // Forgetting the last trouble means that the same one is reported again if it returns after a
    // good save.
    LastWriteError.clear();
    return;
  }
  // The same trouble on every change would flood the terminal.
  if (error != LastWriteError)
    Report("settings: " + error + "; the change lasts until the game ends");
  LastWriteError = error;
}
