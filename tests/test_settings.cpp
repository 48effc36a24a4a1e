// The settings file: what it reads, what it writes back, and what it does
// with a damaged file, a newer one and a folder it cannot write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "KeyNames.h"
#include "KillWhileWriting.h"
#include "OptionsDevice.h"
#include "Settings.h"

namespace {

namespace fs = std::filesystem;

// Gives a volume, mode or binding other than the default to the fields it sets, so a value lost
// between writing and reading shows up as a mismatch. The key and button choices must also stay
// free of clashes and reserved keys, because the round trip below expects no warnings.
SSettings Changed() {
  SSettings s;
  s.MusicVolume = 0;
  s.EffectsVolume = 7;
  s.WindowScale = WindowScaleFit;
  s.Fullscreen = true;
  s.ShowFrameRate = false;
  s.PauseOnFocusLoss = false;
  s.Pacing = PACING_TIMER;
  s.DemoSound = true;
  s.ShowInput = true;
  s.Keys[KEY_Z] = 44;    // Space
  s.Keys[KEY_LEFT] = 4;  // A
  s.Keys[KEY_ESC] = 19;  // P
  s.Keys[KEY_X] = 230;   // Right Alt
  s.Keys[KEY_UP] = 104;  // F13, no name: written as its number
  s.PadButtons[KEY_Z] = PAD_WEST;
  s.PadButtons[KEY_ESC] = PAD_RIGHT_SHOULDER;
  return s;
}

TEST(SettingsText, WhatIsWrittenReadsBackTheSame) {
  // The defaults and the changed settings both make the trip, so the test covers values that match
  // a fresh SSettings as well as ones that differ.
  for (const SSettings& settings : {SSettings{}, Changed()}) {
    const std::string text = WriteSettingsText(settings, "");
    SSettings read;
    // 3 is in neither tested set (10 by default, 0 in Changed), so a reader that skips the music
    // line fails the comparison below.
    read.MusicVolume = 3;  // overwritten by the file
    const SSettingsRead result = ReadSettingsText(text, read);
    EXPECT_EQ(result.Status, SSettingsRead::Read) << text;
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(result.Warnings.empty()) << result.Warnings.front();
    EXPECT_EQ(read, settings) << text;
  }
  const std::string text = WriteSettingsText(Changed(), "");
  // The round trip alone would still pass if writer and reader changed their spelling together.
  // These literal lines pin the format that files on players' disks already use.
  for (const char* line :
       {"version = 1", "music = 0", "effects = 7", "scale = fit", "fullscreen = on",
        "frame_rate = off", "pause_on_focus_loss = off", "pacing = 16ms", "demo_sound = on",
        "input_display = on", "fire = Space", "left = A", "pause = P", "skip = Right Alt",
        "up = scancode 104", "fire = west", "pause = right_shoulder"}) {
    // The newlines on both sides make this a whole-line match. The section is not checked, which
    // is why fire appears twice: once as a key and once as a pad button.
    EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n"
                                                                             << text;
  }
}

TEST(SettingsText, LinesTheGameDoesNotKnowAreKeptWhereTheyWere) {
  // Mixes what a player may leave in the file: a CRLF line, comments, an unknown name, an unknown
  // section, a known name in capitals without spaces, and a game key bound twice.
  const std::string previous =
      "; written by hand\r\n"
      "[verkuolin]\n"
      "version = 1\n"
      "player = Aoi\n"
      "\n"
      "[sound]\n"
      "# quieter at night\n"
      "MUSIC=4\n"
      "[replays]\n"
      "keep = 20\n"
      "[keys]\n"
      "fire = x\n"
      "fire = Z\n";
  SSettings settings;
  ASSERT_EQ(ReadSettingsText(previous, settings).Status, SSettingsRead::Read);
  EXPECT_EQ(settings.MusicVolume, 4) << "names are read in any case";
  EXPECT_EQ(settings.Keys[KEY_Z], SCANCODE_Z) << "the last of two lines counts";
  settings.MusicVolume = 9;
  const std::string text = WriteSettingsText(settings, previous);
  // rfind with position 0 matches only at the start, so this is a "starts with" check. MUSIC=4 is
  // rewritten in place as music = 9, while the missing effects and demo_sound join the end of
  // their own section, ahead of [replays].
  EXPECT_EQ(text.rfind("; written by hand\r\n[verkuolin]\nversion = 1\nplayer = Aoi\n\n[sound]\n"
                       "# quieter at night\nmusic = 9\neffects = 10\ndemo_sound = off\n"
                       "[replays]\nkeep = 20\n",
                       0),
            0u)
      << text;
  // The old text has no [window] or [pad] section, so the writer has to add them with their
  // current values.
  EXPECT_NE(text.find("[window]\nscale = 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[pad]\nleft = dpad_left\n"), std::string::npos) << text;
  SSettings again;
  ASSERT_EQ(ReadSettingsText(text, again).Status, SSettingsRead::Read);
  EXPECT_EQ(again, settings);
}

TEST(SettingsText, ABadValueFallsBackToItsDefaultWithOneLine) {
  // Each row puts one bad line into a section. Warning holds the part of the report to look for,
  // and most rows include the value used instead.
  struct {
    const char* Line;
    const char* Section;
    const char* Warning;  // part of it
  } cases[] = {
      {"music = 11", "sound", "[sound] music = 11 is not 0 to 10; using 10"},
      {"effects = -1", "sound", "effects = -1 is not 0 to 10"},
      {"effects = 5x", "sound", "effects = 5x is not"},
      {"scale = 4", "window", "scale = 4 is not 1, 2, 3 or fit; using 1"},
      {"scale = ", "window", "scale =  is not"},
      {"fullscreen = maybe", "window", "fullscreen = maybe is not on or off; using off"},
      {"pacing = 60hz", "window", "pacing = 60hz is not auto, display or 16ms; using auto"},
      {"fire = Hyper", "keys", "fire = Hyper is not a key's name; using Z"},
      {"fire = scancode 0", "keys", "using Z"},
      {"fire = scancode 512", "keys", "using Z"},
      {"pause = select", "pad", "pause = select is not a pad button's name; using start"},
  };
  for (const auto& c : cases) {
    // A good value before the bad one is not kept either: the bad line is the last word.
    const std::string text = std::string("[verkuolin]\nversion = 1\n[sound]\nmusic = 3\n") +
                             "[keys]\nfire = Space\n[" + c.Section + "]\n" + c.Line + "\n";
    // The bad line is always the eighth of the text: two lines of header, two for [sound], two for
    // [keys], then the row's section name and the line itself.
    SSettings settings;
    const SSettingsRead read = ReadSettingsText(text, settings);
    EXPECT_EQ(read.Status, SSettingsRead::Read) << c.Line;
    // This must be an ASSERT, because the checks below index Warnings[0].
    ASSERT_EQ(read.Warnings.size(), 1u) << c.Line;
    EXPECT_NE(read.Warnings[0].find(c.Warning), std::string::npos) << read.Warnings[0];
    EXPECT_NE(read.Warnings[0].find("line 8"), std::string::npos) << read.Warnings[0];
    SSettings expected;
    // Only the setting named on the bad line goes back to its default. For "music = 11" that gives
    // 10 and not the earlier 3, while a bad effects line leaves music at 3.
    expected.MusicVolume = std::string(c.Line).rfind("music", 0) == 0 ? 10 : 3;
    // Likewise, a bad fire line under [keys] gives Z, and in the other rows the earlier fire =
    // Space (44) must survive.
    expected.Keys[KEY_Z] =
        std::string(c.Line).rfind("fire", 0) == 0 && c.Section[0] == 'k' ? SCANCODE_Z : 44;
    EXPECT_EQ(settings, expected) << c.Line;
  }
}

TEST(SettingsText, DamagedOrNewerFilesAreToldApart) {
  struct {
    // A std::string and not a char pointer, since one row holds a NUL. Its length is given by
    // hand: 12 bytes for the section line, 12 for the version line and 1 for the NUL make 25.
    std::string Text;
    SSettingsRead::EStatus Status;
    const char* Reason;  // part of it
  } cases[] = {
      {"", SSettingsRead::Damaged, "no [verkuolin] version"},
      {"[sound]\nmusic = 3\n", SSettingsRead::Damaged, "no [verkuolin] version"},
      {"[verkuolin]\nversion = 1\nmusic 3\n", SSettingsRead::Damaged, "line 3 is neither"},
      {"[verkuolin\nversion = 1\n", SSettingsRead::Damaged, "line 1 is neither"},
      {"[verkuolin]\nversion = 1\n= 3\n", SSettingsRead::Damaged, "line 3"},
      {"[verkuolin]\nversion = one\n", SSettingsRead::Damaged, "not a whole number"},
      {"[verkuolin]\nversion = 0\n", SSettingsRead::Damaged, "not a whole number"},
      {std::string("[verkuolin]\nversion = 1\n\0\n", 25), SSettingsRead::Damaged, "not text"},
      {"[verkuolin]\nversion = 1\n# caf\xe9\n", SSettingsRead::Damaged, "not text"},
      {"[verkuolin]\nversion = 1\n# \xed\xa0\x80\n", SSettingsRead::Damaged, "not text"},
      {"[verkuolin]\nversion = 1\n# \xe3\x81", SSettingsRead::Damaged, "not text"},
      {"[verkuolin]\nversion = 2\n[sound]\nmusic = 3\n", SSettingsRead::Newer,
       "newer version of the game (settings version 2; this one reads up to 1)"},
      {"# ヴェルクオリン\n[verkuolin]\nversion = 1\n", SSettingsRead::Read, ""},
      {"\xef\xbb\xbf[verkuolin]\nversion = 1\n", SSettingsRead::Read, ""},
      {"\xef\xbb\xbf\xef\xbb\xbf[verkuolin]\nversion = 1\n", SSettingsRead::Damaged, "line 1"},
  };
  for (const auto& c : cases) {
    SSettings settings;
    const SSettingsRead read = ReadSettingsText(c.Text, settings);
    EXPECT_EQ(read.Status, c.Status) << c.Text;
    // An empty Reason is found in every string, so the rows that expect Read do not check the
    // reason at all.
    EXPECT_NE(read.Reason.find(c.Reason), std::string::npos) << read.Reason;
    // Some of the refused texts contain music = 3. The reader may not hand over values it met
    // before finding the damage or the newer version.
    EXPECT_EQ(settings, SSettings{}) << "nothing of a file that is not read: " << c.Text;
  }
}

TEST(SettingsText, AByteOrderMarkIsReadAndWrittenBackAsItWas) {
  const std::string previous = "\xef\xbb\xbf[verkuolin]\r\nversion = 1\r\n[sound]\r\nmusic = 4\r\n";
  SSettings settings;
  const SSettingsRead read = ReadSettingsText(previous, settings);
  ASSERT_EQ(read.Status, SSettingsRead::Read) << read.Reason;
  EXPECT_TRUE(read.Warnings.empty());
  EXPECT_EQ(settings.MusicVolume, 4);
  settings.MusicVolume = 6;
  const std::string text = WriteSettingsText(settings, previous);
  // Lines that are kept retain their CRLF, while the lines the writer produces itself, version and
  // music, end in a plain newline.
  EXPECT_EQ(text.rfind("\xef\xbb\xbf[verkuolin]\r\nversion = 1\n[sound]\r\nmusic = 6\n", 0), 0u)
      << text;
  // The mark fills bytes 0 to 2 and the first bracket is byte 3, so a search from 4 can find only
  // a second section. A writer that failed to recognise the header behind the mark would add one.
  EXPECT_EQ(text.find("[verkuolin]", 4), std::string::npos) << "one [verkuolin] section: " << text;
  // Writing the same settings over their own output must change nothing, or the file would drift
  // with each save.
  EXPECT_EQ(WriteSettingsText(settings, text), text);
}

// Whatever the file says, every game key ends with a key and a pad button of
// its own that the options screen would take, or the game may not be playable.
TEST(SettingsText, BindingsTheOptionsScreenWouldRefuseFallBackWithOneLine) {
  // Warnings must match in full, number and order. Keys and Pad list only the bindings that differ
  // from the defaults, and rows leave them out when there are none.
  struct {
    const char* Lines;  // from line 4, after [verkuolin] version and [keys]
    std::vector<std::string> Warnings = {};
    std::vector<std::pair<int, int>> Keys = {};  // game key and key, where not the default
    std::vector<std::pair<int, int>> Pad = {};
  } cases[] = {
      {"fire = Z\npause = Z\n", {"line 5: [keys] pause = Z is fire's already; using Escape"}},
      {"pause = Z\nfire = Z\n",
       {"line 5: [keys] fire = Z is pause's already; using Escape"},
       {{KEY_Z, SCANCODE_ESCAPE}, {KEY_ESC, SCANCODE_Z}}},
      {"fire = F1\n", {"line 4: [keys] fire = F1 is kept for opening the options screen; using Z"}},
      {"skip = f11\n", {"line 4: [keys] skip = f11 is kept for switching fullscreen; using X"}},
      {"up = scancode 300\n",
       {"line 4: [keys] up = scancode 300 is no key of any keyboard; using Up"}},
      {"down = scancode 1\n",
       {"line 4: [keys] down = scancode 1 is no key of any keyboard; using Down"}},
      {"[pad]\nfire = back\n",
       {"line 5: [pad] fire = back is kept for opening the options screen; using south"}},
      {"[pad]\nfire = east\nskip = east\n",
       {"line 6: [pad] skip = east is fire's already; using south"},
       {},
       {{KEY_Z, PAD_EAST}, {KEY_X, PAD_SOUTH}}},
      // Taking another game key's default trades places with it, as on the options screen.
      {"pause = Z\n", {}, {{KEY_Z, SCANCODE_ESCAPE}, {KEY_ESC, SCANCODE_Z}}},
      {"fire = F1\npause = Z\n",
       {"line 4: [keys] fire = F1 is kept for opening the options screen; using Escape"},
       {{KEY_Z, SCANCODE_ESCAPE}, {KEY_ESC, SCANCODE_Z}}},
      {"fire = X\nskip = Z\n", {}, {{KEY_Z, SCANCODE_X}, {KEY_X, SCANCODE_Z}}},
      // Only the last line of a game key binds it.
      {"fire = Space\nfire = Z\npause = Space\n", {}, {{KEY_ESC, 44}}},
      {"fire = Space\nfire = F1\npause = Space\n",
       {"line 5: [keys] fire = F1 is kept for opening the options screen; using Z"},
       {{KEY_ESC, 44}}},
      {"up = scancode 104\nleft = scancode 290\n", {}, {{KEY_UP, 104}, {KEY_LEFT, 290}}},
  };
  // In the row "pause = Z, fire = Z", pause takes Z first, so fire is refused. Its own default Z
  // is gone too, so it ends on Escape, the key pause gave up.
  for (const auto& c : cases) {
    const std::string text = std::string("[verkuolin]\nversion = 1\n[keys]\n") + c.Lines;
    SSettings settings;
    const SSettingsRead read = ReadSettingsText(text, settings);
    ASSERT_EQ(read.Status, SSettingsRead::Read) << text;
    EXPECT_EQ(read.Warnings, c.Warnings) << text;
    SSettings expected;
    // Starting from the defaults and overlaying the row's pairs means that every binding is
    // compared, including those the row does not mention.
    for (const auto& [key, code] : c.Keys) expected.Keys[key] = code;
    for (const auto& [key, button] : c.Pad) expected.PadButtons[key] = button;
    EXPECT_EQ(settings.Keys, expected.Keys) << text;
    EXPECT_EQ(settings.PadButtons, expected.PadButtons) << text;
    // What is written back reads the same, with nothing left to warn about.
    SSettings again;
    // The settings are written over the faulty text itself, so this also shows that the refused
    // lines are replaced and not kept beside the new ones.
    const SSettingsRead reread = ReadSettingsText(WriteSettingsText(settings, text), again);
    EXPECT_TRUE(reread.Warnings.empty()) << reread.Warnings.front();
    EXPECT_EQ(again, settings) << text;
  }
}

TEST(KeyNames, NamesReadInAnyCaseAndUnnamedKeysByNumber) {
  EXPECT_EQ(ScancodeFromFileName("z"), SCANCODE_Z);
  EXPECT_EQ(ScancodeFromFileName("ESCAPE"), SCANCODE_ESCAPE);
  EXPECT_EQ(ScancodeFromFileName("keypad enter"), 88);
  EXPECT_EQ(ScancodeFromFileName("Scancode 300"), 300);
  EXPECT_EQ(ScancodeFromFileName("scancode 3x"), -1);
  EXPECT_EQ(ScancodeFromFileName("scancode "), -1);
  EXPECT_EQ(ScancodeFromFileName(""), -1);
  // Starts at 1 because scancode 0 is refused as a binding. Each code must come back as itself, so
  // no two keys may share a file name, not even in different case.
  for (int code = 1; code < SCANCODE_COUNT; code++) {
    EXPECT_EQ(ScancodeFromFileName(ScancodeFileName(code)), code) << ScancodeFileName(code);
  }
  for (int button = 0; button < PAD_BUTTON_COUNT; button++) {
    EXPECT_EQ(PadButtonFromFileName(PadButtonFileName(button)), button);
  }
  EXPECT_EQ(PadButtonFromFileName("South"), PAD_SOUTH);
  // Pad buttons go by position, as in south, so a letter printed on some pads is not a name.
  EXPECT_EQ(PadButtonFromFileName("a"), -1);
}

// Gives each test its own temporary folder, the settings path in it and a list of what was
// reported. Tests put a file in place with Put, load and save through File, then check the bytes
// on disk and Reports.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's with the name it chose, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/sht-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Folder = pattern;
    // The verkuolin folder is not created here, so a test that does not call Put sees the state of
    // a first start.
    Path = Folder + "/verkuolin/settings.ini";
  }
  // Tests may take away write permission, and remove_all could not empty such a folder, so the
  // permissions are restored first. If verkuolin was never made, its chmod just fails and the
  // result is ignored.
  void TearDown() override {
    ::chmod(Folder.c_str(), 0700);
    ::chmod((Folder + "/verkuolin").c_str(), 0700);
    fs::remove_all(Folder);
  }
  // Each call makes a new object, which stands for a new run of the game. They all append to the
  // same Reports, so counts add up within a test, and the captured this means none may outlive the
  // fixture.
  CSettingsFile File() {
    return CSettingsFile(Path, [this](const std::string& line) { Reports.push_back(line); });
  }
  // Returns void because ASSERT needs that. A failure here leaves only Put, and the calling test
  // carries on.
  void Put(const std::string& text) {
    std::string error;
    ASSERT_TRUE(MakeFolders(Folder + "/verkuolin", error)) << error;
    ASSERT_TRUE(WriteFileAtomically(Path, text, error)) << error;
  }
  std::string Read(const std::string& path) const {
    std::string bytes, error;
    bool missing = false;
    EXPECT_TRUE(ReadWholeFile(path, bytes, missing, error)) << error;
    return bytes;
  }
  // Lists whatever else lies beside settings.ini, so an empty result means that nothing was set
  // aside and no temporary file was left behind. The folder must exist, or directory_iterator
  // throws.
  std::vector<std::string> Aside() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder + "/verkuolin")) {
      const std::string name = entry.path().filename().string();
      if (name != "settings.ini") names.push_back(name);
    }
    return names;
  }

  std::string Folder;
  std::string Path;
  std::vector<std::string> Reports;
};

TEST_F(SettingsFileTest, AFirstStartReadsNothingAndTheFirstChangeMakesTheFolders) {
  CSettingsFile file = File();
  EXPECT_EQ(file.Load(), SSettings{});
  EXPECT_TRUE(Reports.empty());
  EXPECT_FALSE(fs::exists(Path)) << "nothing is written until something changes";
  file.Save(Changed());
  SSettings read;
  EXPECT_EQ(ReadSettingsText(Read(Path), read).Status, SSettingsRead::Read);
  EXPECT_EQ(read, Changed());
  // A new object has nothing in memory, so these values can only have come from the disk.
  EXPECT_EQ(File().Load(), Changed());
  EXPECT_TRUE(Reports.empty());
}

TEST_F(SettingsFileTest, ADamagedFileIsSetAsideOnceAndTheGameGoesOn) {
  Put("[verkuolin]\nversion = 1\n[sound]\nmusic = 3\n\x01\x02garbage\n");
  CSettingsFile file = File();
  EXPECT_EQ(file.Load(), SSettings{});
  ASSERT_EQ(Reports.size(), 1u);
  // The control bytes do not make the file "not text". It is refused because its fifth line is
  // neither a section, a setting nor a comment.
  EXPECT_NE(Reports[0].find("line 5 is neither"), std::string::npos) << Reports[0];
  const std::vector<std::string> aside = Aside();
  ASSERT_EQ(aside.size(), 1u);
  // Only the start of the name is fixed, so the rest is taken from the folder listing and then
  // looked for in the report.
  EXPECT_EQ(aside[0].rfind("settings.ini.damaged-", 0), 0u) << aside[0];
  EXPECT_NE(Reports[0].find(aside[0]), std::string::npos) << "the report says where it went";
  EXPECT_EQ(Read(Folder + "/verkuolin/" + aside[0]),
            "[verkuolin]\nversion = 1\n[sound]\nmusic = 3\n\x01\x02garbage\n");
  file.Save(Changed());
  EXPECT_EQ(File().Load(), Changed()) << "a fresh file takes its place";
  // Still the one report from the first load: neither the save nor the second run's load adds
  // another.
  EXPECT_EQ(Reports.size(), 1u);
}

TEST_F(SettingsFileTest, ANewerFileIsLeftWhereItIsAndNeverOverwritten) {
  const std::string newer = "[verkuolin]\nversion = 7\n[sound]\nmusic = 2\n[keys]\ndash = C\n";
  Put(newer);
  CSettingsFile file = File();
  EXPECT_EQ(file.Load(), SSettings{});
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_NE(Reports[0].find("newer version of the game (settings version 7"), std::string::npos)
      << Reports[0];
  EXPECT_NE(Reports[0].find("changes last until the game ends"), std::string::npos) << Reports[0];
  // Both saves must be dropped without a word, since the load has already said that changes will
  // not last.
  file.Save(Changed());
  file.Save(SSettings{});
  EXPECT_EQ(Read(Path), newer);
  EXPECT_TRUE(Aside().empty());
  EXPECT_EQ(Reports.size(), 1u);
  EXPECT_EQ(File().Load(), SSettings{}) << "the next run finds it as it was";
  // The silence holds per object, so a second run reports the newer file again and the total
  // becomes 2.
  EXPECT_EQ(Reports.size(), 2u);
}

TEST_F(SettingsFileTest, AByteOrderMarkIsNeitherDamageNorLost) {
  Put("\xef\xbb\xbf# saved by Notepad\n[verkuolin]\nversion = 1\n[sound]\nmusic = 3\n");
  CSettingsFile file = File();
  SSettings settings = file.Load();
  EXPECT_EQ(settings.MusicVolume, 3);
  EXPECT_TRUE(Reports.empty()) << Reports.front();
  EXPECT_TRUE(Aside().empty());
  settings.MusicVolume = 8;
  file.Save(settings);
  // The mark must still be the first bytes of the file, with the comment right behind it and only
  // the music line changed.
  EXPECT_EQ(Read(Path).rfind("\xef\xbb\xbf# saved by Notepad\n[verkuolin]\nversion = 1\n[sound]\n"
                             "music = 8\n",
                             0),
            0u)
      << Read(Path);
}

TEST_F(SettingsFileTest, BadValuesAreReportedAndReplacedOnTheNextWrite) {
  Put("[verkuolin]\nversion = 1\n[sound]\nmusic = loud\neffects = 4\n[mods]\nship = red\n");
  CSettingsFile file = File();
  SSettings settings = file.Load();
  ASSERT_EQ(Reports.size(), 1u);
  // Compared in full, to pin the shape of a report: a prefix, the path, the line number and then
  // the reader's warning.
  EXPECT_EQ(Reports[0],
            "settings: " + Path + " line 4: [sound] music = loud is not 0 to 10; using 10");
  EXPECT_EQ(settings.MusicVolume, 10);
  EXPECT_EQ(settings.EffectsVolume, 4);
  settings.Fullscreen = true;
  file.Save(settings);
  const std::string text = Read(Path);
  // Changing only Fullscreen rewrites the whole file, so the bad music line becomes music = 10.
  // The unknown [mods] section stays as it was.
  EXPECT_NE(text.find("music = 10\neffects = 4\ndemo_sound = off\n[mods]\nship = red\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(Aside().empty());
}

TEST_F(SettingsFileTest, AFolderThatCannotBeWrittenIsReportedOnceAndPlayGoesOn) {
  // The superuser is not held back by mode 0500, so the save would succeed and there would be
  // nothing to report.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  Put("[verkuolin]\nversion = 1\n");
  ::chmod((Folder + "/verkuolin").c_str(), 0500);
  CSettingsFile file = File();
  file.Load();
  SSettings settings;
  // Each pass asks for a different volume, so the saves differ from one another, yet only one
  // failure may be reported.
  for (int volume = 0; volume < 5; volume++) {
    settings.MusicVolume = volume;
    file.Save(settings);
  }
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_NE(Reports[0].find("cannot write"), std::string::npos) << Reports[0];
  EXPECT_EQ(Read(Path), "[verkuolin]\nversion = 1\n");
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadIsNeitherReplacedNorSetAside) {
  // Something that is no file at all, and (for anyone but root) a file the player may not read.
  std::string error;
  // Makes a folder where settings.ini should be, so reading fails for everyone, root included.
  ASSERT_TRUE(MakeFolders(Path, error)) << error;
  CSettingsFile folder = File();
  EXPECT_EQ(folder.Load(), SSettings{});
  folder.Save(Changed());
  EXPECT_TRUE(fs::is_directory(Path));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_NE(Reports[0].find("cannot read"), std::string::npos) << Reports[0];
  // fs::remove deletes a folder only if it is empty, which also clears the way for the ordinary
  // file below.
  fs::remove(Path);
  if (::geteuid() == 0) return;

  Put("[verkuolin]\nversion = 1\n[sound]\nmusic = 2\n");
  ::chmod(Path.c_str(), 0200);
  // Mode 0200 allows writing but not reading, so an overwrite would not be stopped by the file's
  // own permissions. The object has to hold back by itself after the failed read.
  CSettingsFile file = File();
  EXPECT_EQ(file.Load(), SSettings{});
  file.Save(Changed());
  ::chmod(Path.c_str(), 0600);
  ASSERT_EQ(Reports.size(), 2u);
  EXPECT_NE(Reports[1].find("cannot read"), std::string::npos) << Reports[1];
  EXPECT_EQ(Read(Path), "[verkuolin]\nversion = 1\n[sound]\nmusic = 2\n");
  EXPECT_TRUE(Aside().empty());
}

// The settings of write `n`, all different for the first thousands of writes.
SSettings SettingsNumber(unsigned n) {
  SSettings s;
  s.MusicVolume = static_cast<int>(n % 11);
  s.EffectsVolume = static_cast<int>(n / 11 % 11);
  s.WindowScale = static_cast<int>(n / 121 % 4);
  s.Fullscreen = (n / 484 & 1) != 0;
  s.ShowFrameRate = (n / 968 & 1) != 0;
  s.PauseOnFocusLoss = (n / 1936 & 1) != 0;
  return s;
}

// The inverse of SettingsNumber for n below 3872: 10 + 11 * 2 + 968 gives 1000 again. Bindings and
// the other fields do not enter into the number.
unsigned NumberOf(const SSettings& s) {
  return static_cast<unsigned>(s.MusicVolume + 11 * s.EffectsVolume + 121 * s.WindowScale) +
         484u * s.Fullscreen + 968u * s.ShowFrameRate + 1936u * s.PauseOnFocusLoss;
}

// A game killed while it saves leaves the whole old file or the whole new one,
// the player's own lines and all, and the next start reads it without a word.
TEST_F(SettingsFileTest, AGameKilledWhileSavingNeverLeavesATornFile) {
  // The player's own lines make the file long enough for a kill to fall
  // within a write as well as between two.
  std::string notes = "[notes]\n";
  // Each line is 28 to 31 bytes long, so the notes come to about 92 kB.
  for (int i = 0; i < 3000; i++) notes += "note" + std::to_string(i) + " = kept from the start\n";
  // [notes] comes last, so the sections the game adds follow it and this text stays an unbroken
  // start of the file. The check on a whole file below relies on that.
  const std::string mine = "# mine\n[verkuolin]\nversion = 1\n" + notes;
  Put(WriteSettingsText(SettingsNumber(0), mine));
  // An optional lets each fresh start replace the object with emplace, so nothing remembered from
  // before the kill can help the load.
  std::optional<CSettingsFile> game;
  bool reported = false;
  long last = 0;
  KillWritesAtRandomMoments(
      100, last,
      [&](long found) {
        // A fresh start, which reads the file as it was left.
        game.emplace(Path, [&reported](const std::string&) { reported = true; });
        return NumberOf(game->Load()) == static_cast<unsigned>(found) && !reported;
      },
      [&](unsigned n) {
        game->Save(SettingsNumber(n));
        return !reported;
      },
      [&] {
        const std::string text = Read(Path);
        SSettings read;
        const SSettingsRead result = ReadSettingsText(text, read);
        // Whole means that the file parses, warns about nothing and still begins with all of the
        // player's lines. Anything else is returned as -1, which is no write's number.
        const bool whole = result.Status == SSettingsRead::Read && result.Warnings.empty() &&
                           text.rfind(mine, 0) == 0;
        return whole ? static_cast<long>(NumberOf(read)) : -1L;
      });
  // A fatal failure inside the helper only ends the helper, so the test has to stop itself here.
  if (HasFatalFailure()) return;
  CSettingsFile file = File();
  EXPECT_EQ(NumberOf(file.Load()), static_cast<unsigned>(last));
  EXPECT_TRUE(Reports.empty()) << Reports.front();
}

TEST(SettingsPath, TheConfigurationFolderOfTheBaseDirectorySpec) {
  // XDG_CONFIG_HOME counts only when it is an absolute path. Unset, empty and relative values all
  // fall back to .config under HOME, and with neither variable the path is empty.
  struct {
    const char* Config;  // null: unset
    const char* Home;
    const char* Path;
  } cases[] = {
      {"/cfg", "/home/aoi", "/cfg/verkuolin/settings.ini"},
      {nullptr, "/home/aoi", "/home/aoi/.config/verkuolin/settings.ini"},
      {"", "/home/aoi", "/home/aoi/.config/verkuolin/settings.ini"},
      {"relative", "/home/aoi", "/home/aoi/.config/verkuolin/settings.ini"},
      {nullptr, nullptr, ""},
  };
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copied before the loop, because setenv and unsetenv may invalidate the pointers from getenv.
  // Later the pointers are only compared with null, to tell an unset variable from an empty one.
  const std::string config = savedConfig != nullptr ? savedConfig : "";
  const std::string home = savedHome != nullptr ? savedHome : "";
  for (const auto& c : cases) {
    c.Config != nullptr ? ::setenv("XDG_CONFIG_HOME", c.Config, 1) : ::unsetenv("XDG_CONFIG_HOME");
    c.Home != nullptr ? ::setenv("HOME", c.Home, 1) : ::unsetenv("HOME");
    // EXPECT and not ASSERT, so that a failing row still reaches the lines that restore the
    // environment for later tests.
    EXPECT_EQ(DefaultSettingsPath(), c.Path);
  }
  savedConfig != nullptr ? ::setenv("XDG_CONFIG_HOME", config.c_str(), 1)
                         : ::unsetenv("XDG_CONFIG_HOME");
  savedHome != nullptr ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

TEST(SettingsPath, WithoutAFolderTheSettingsLastForTheRunAndSaySo) {
  std::vector<std::string> reports;
  CSettingsFile file("", [&reports](const std::string& line) { reports.push_back(line); });
  EXPECT_EQ(file.Load(), SSettings{});
  file.Save(Changed());
  // One report covers both the load and the save.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("neither XDG_CONFIG_HOME nor HOME"), std::string::npos);
}

}  // namespace
