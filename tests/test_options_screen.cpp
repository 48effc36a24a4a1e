// The options screen on the headless backend with a stand-in for the real
// window: opening and closing it over a frozen title, changing values,
// binding keys, and the pause when the window loses the focus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "GameFixture.h"
#include "Hints.h"
#include "KeyNames.h"
#include "OptionsScreen.h"
#include "Player.h"
#include "PracticeScreen.h"
#include "Scene.h"

namespace {

class OptionsScreenTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    char pattern[] = "/tmp/sht-options-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Folder = pattern;
    File = std::make_unique<CSettingsFile>(Folder + "/settings.ini",
                                           [this](const std::string& l) { Reports.push_back(l); });
    Start(SSettings{});
  }
  void TearDown() override {
    std::filesystem::remove_all(Folder);
    GameTest::TearDown();
  }
  void Start(const SSettings& settings) {
    Device.Bound.clear();
    Options = std::make_unique<COptionsScreen>(Device, *File, settings);
    Options->Started();
    if (First<CTitle>(Game->SceneList) == nullptr) new CTitle();
  }
  // One pass as WinMain runs it with the hooks, without the overlay and pacing.
  void Pass() {
    Platform.ClearEvents();
    Device.Pump();
    Options->BeforeKeys();
    UpdateKeyState();
    if (Options->MovesGame()) Game->Move();
    Game->Draw();
    Options->AfterDraw();
  }
  // Taps a key for one pass and lets it go for another; KEY_COUNT taps nothing.
  void Tap(int key) {
    if (key < KEY_COUNT) HoldKeys({key});
    Pass();
    HoldKeys({});
    Pass();
  }
  void Press(int scancode, bool pad = false) {
    Device.Waiting.push_back(SPress{pad, scancode});
    Pass();
    Pass();
  }
  void OpenOptions() {
    Press(SCANCODE_F1);
    ASSERT_TRUE(Options->IsOpen());
  }
  void GoTo(int line) {
    while (Options->Cursor() < line) Tap(KEY_DOWN);
    while (Options->Cursor() > line) Tap(KEY_UP);
  }
  SSettings Saved() const {
    CSettingsFile file(Folder + "/settings.ini");
    return file.Load();
  }
  bool Shows(const std::string& text) const {
    const std::vector<std::string> texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // The scancode each game key was last bound to.
  std::array<int, KEY_COUNT> BoundKeys() const {
    std::array<int, KEY_COUNT> keys{};
    for (const auto& b : Device.Bound) {
      for (int k = 0; k < KEY_COUNT; k++) {
        if (KeyCodes[k] == b.VirtualKey) keys[k] = b.Scancode;
      }
    }
    return keys;
  }

  std::string Folder;
  std::unique_ptr<CSettingsFile> File;
  std::vector<std::string> Reports;
  CFakeDevice Device{Platform};
  std::unique_ptr<COptionsScreen> Options;
};

TEST_F(OptionsScreenTest, TheSettingsReachTheWindowBeforeItOpens) {
  SSettings settings;
  settings.MusicVolume = 2;
  settings.EffectsVolume = 6;
  settings.WindowScale = 3;
  settings.Fullscreen = true;
  settings.Keys[KEY_Z] = 44;
  settings.ShowFrameRate = false;
  Start(settings);
  EXPECT_EQ(Device.Music, 2);
  EXPECT_EQ(Device.Effects, 6);
  EXPECT_EQ(Device.Scale, 3);
  EXPECT_TRUE(Device.Fullscreen);
  ASSERT_EQ(Device.Bound.size(), static_cast<std::size_t>(KEY_COUNT));
  EXPECT_EQ(Device.Bound[KEY_Z].VirtualKey, VK_Z);
  EXPECT_EQ(Device.Bound[KEY_Z].Scancode, 44);
  EXPECT_EQ(Device.Bound[KEY_Z].PadButton, PAD_SOUTH);
  // The overlay is hidden.
  for (int i = 0; i < 120; i++) {
    Platform.SetClock(MillisecondClock() + 16);
    DrawFrameRate();
    FrameNumber = NextFrameNumber(FrameNumber);
  }
  EXPECT_TRUE(Texts().empty());
}

TEST_F(OptionsScreenTest, F1OnTheTitleOpensItOverAFrozenTitleAndEscapeClosesIt) {
  CTitle* title = First<CTitle>(Game->SceneList);
  Pass();
  EXPECT_TRUE(Shows("F1: OPTIONS"));
  OpenOptions();
  EXPECT_FALSE(Shows("F1: OPTIONS"));
  EXPECT_TRUE(Shows("OPTIONS"));
  EXPECT_TRUE(Shows("⇒START")) << "the title is still drawn underneath";
  // Down and Z go to the options, never to the menu under them.
  Tap(KEY_DOWN);
  Tap(KEY_DOWN);
  EXPECT_EQ(title->Cursor, 0);
  EXPECT_FALSE(title->KeyLatch);
  EXPECT_EQ(Options->Cursor(), COptionsScreen::LineWindowScale);
  Tap(KEY_ESC);
  EXPECT_FALSE(Options->IsOpen());
  EXPECT_TRUE(Shows("F1: OPTIONS"));
  EXPECT_EQ(title->Cursor, 0);
  EXPECT_FALSE(title->KeyLatch);
  // F1 closes it as well, and the title's menu works as before.
  OpenOptions();
  Press(SCANCODE_F1);
  EXPECT_FALSE(Options->IsOpen());
  Tap(KEY_DOWN);
  EXPECT_EQ(title->Cursor, 1);
  EXPECT_TRUE(Reports.empty());
}

TEST_F(OptionsScreenTest, NoOptionsAndNoHintOutsideTheTitle) {
  Tap(KEY_Z);  // START
  ASSERT_EQ(First<CTitle>(Game->SceneList), nullptr);
  Press(SCANCODE_F1);
  EXPECT_FALSE(Options->IsOpen());
  EXPECT_FALSE(Shows("F1: OPTIONS"));
}

TEST_F(OptionsScreenTest, TheInputDisplayShowsTheKeysHeldInPlayWhenItIsOn) {
  const auto red = [this](const char* label) {
    for (const SPlatformEvent& e : Platform.Events()) {
      if (e.Op == SPlatformEvent::Text && std::string(e.String) == label) {
        return e.Colour == ColorOf(255, 64, 64);
      }
    }
    ADD_FAILURE() << label << " is not drawn";
    return false;
  };
  Tap(KEY_Z);  // START, with the display off: nothing of it
  HoldKeys({KEY_LEFT});
  Pass();
  EXPECT_FALSE(Shows("ESC"));
  SSettings on;
  on.ShowInput = true;
  // Switched on in play (Start would bring a title back).
  Options = std::make_unique<COptionsScreen>(Device, *File, on);
  Pass();
  EXPECT_TRUE(red("←"));
  EXPECT_FALSE(red("↑"));
  EXPECT_FALSE(red("Z"));
}

TEST_F(OptionsScreenTest, ValuesStepAndStopAtTheirEndsAndAreSavedAtOnce) {
  OpenOptions();
  const auto blips = [this] { return Sounds().size(); };
  // Music: Right stops at 10, Left goes down, Z comes round from 10 to 0.
  Tap(KEY_RIGHT);
  EXPECT_EQ(Options->Settings().MusicVolume, 10);
  Tap(KEY_LEFT);
  EXPECT_EQ(Device.Music, 9);
  EXPECT_EQ(Saved().MusicVolume, 9);
  Tap(KEY_Z);
  Tap(KEY_Z);
  EXPECT_EQ(Saved().MusicVolume, 0);
  // Effects: a step is heard at once, at its new level.
  GoTo(COptionsScreen::LineEffects);
  HoldKeys({KEY_LEFT});
  Pass();
  EXPECT_EQ(Device.Effects, 9);
  EXPECT_EQ(blips(), 1u) << "the effect plays as its level changes";
  HoldKeys({});
  Pass();
  Tap(KEY_RIGHT);
  HoldKeys({KEY_RIGHT});
  Pass();
  EXPECT_EQ(blips(), 0u) << "no change at the top, nothing to hear";
  HoldKeys({});
  Pass();
  // Window scale: 1, 2, 3, fit.
  GoTo(COptionsScreen::LineWindowScale);
  for (int scale : {2, 3, WindowScaleFit, WindowScaleFit}) {
    Tap(KEY_RIGHT);
    EXPECT_EQ(Device.Scale, scale);
  }
  Tap(KEY_Z);
  EXPECT_EQ(Device.Scale, 1);
  // The switches turn over with any of Left, Right and Z.
  GoTo(COptionsScreen::LineFullscreen);
  Tap(KEY_Z);
  EXPECT_TRUE(Device.Fullscreen);
  GoTo(COptionsScreen::LineFrameRate);
  Tap(KEY_LEFT);
  GoTo(COptionsScreen::LineFocusPause);
  Tap(KEY_RIGHT);
  // Pacing: auto, display, 16 ms, and it stops there.
  GoTo(COptionsScreen::LinePacing);
  EXPECT_EQ(Device.Pacing, PACING_AUTO) << "the window is told the pacing from the start";
  EXPECT_TRUE(Shows("AUTO"));
  for (int pacing : {PACING_DISPLAY, PACING_TIMER, PACING_TIMER}) {
    Tap(KEY_RIGHT);
    EXPECT_EQ(Device.Pacing, pacing);
  }
  EXPECT_TRUE(Shows("16 MS"));
  Tap(KEY_LEFT);
  EXPECT_EQ(Device.Pacing, PACING_DISPLAY);

  GoTo(COptionsScreen::LineDemoSound);
  EXPECT_TRUE(Shows("⇒DEMO SOUND"));
  EXPECT_FALSE(Options->Settings().DemoSound) << "the demo is silent unless asked";
  Tap(KEY_Z);
  GoTo(COptionsScreen::LineInputDisplay);
  EXPECT_TRUE(Shows("⇒INPUT DISPLAY"));
  EXPECT_FALSE(Options->Settings().ShowInput) << "the keys are not shown unless asked";
  Tap(KEY_Z);
  const SSettings saved = Saved();
  EXPECT_EQ(saved.Pacing, PACING_DISPLAY);
  EXPECT_EQ(saved.WindowScale, 1);
  EXPECT_TRUE(saved.Fullscreen);
  EXPECT_FALSE(saved.ShowFrameRate);
  EXPECT_FALSE(saved.PauseOnFocusLoss);
  EXPECT_TRUE(saved.DemoSound);
  EXPECT_TRUE(saved.ShowInput);
  EXPECT_EQ(saved, Options->Settings());
}

TEST_F(OptionsScreenTest, TheStageTunePlaysWhileTheMusicLineIsChosen) {
  const auto stops = [this] {
    return std::count_if(Platform.Events().begin(), Platform.Events().end(),
                         [](const SPlatformEvent& e) { return e.Op == SPlatformEvent::MusicStop; });
  };
  const std::vector<std::string> tune = {"data/sound/hosinokirameki.mid"};
  Device.Waiting.push_back(SPress{false, SCANCODE_F1});
  Pass();
  EXPECT_EQ(Music(), tune) << "the screen opens on the music line";
  Pass();
  EXPECT_TRUE(Music().empty()) << "started once, not on every pass";
  HoldKeys({KEY_DOWN});
  Pass();
  EXPECT_EQ(stops(), 1);
  HoldKeys({KEY_UP});
  Pass();
  EXPECT_EQ(Music(), tune);
  HoldKeys({KEY_ESC});
  Pass();
  EXPECT_FALSE(Options->IsOpen());
  EXPECT_EQ(stops(), 1) << "the title is silent again";
}

TEST_F(OptionsScreenTest, AKeyLineTakesTheNextKeyAndTradesPlacesWithItsOldOwner) {
  Device.Pad = true;
  OpenOptions();
  GoTo(static_cast<int>(COptionsScreen::LineFirstKey) + KEY_Z);
  Tap(KEY_Z);
  EXPECT_EQ(Options->WaitingKey(), KEY_Z);
  // F1 and F11 belong to the screen and the window; Back to the pad's F1.
  Press(SCANCODE_F1);
  Press(SCANCODE_F11);
  Press(PAD_BACK, true);
  EXPECT_EQ(Options->WaitingKey(), KEY_Z);
  EXPECT_TRUE(Options->IsOpen());
  // X is the skip key's: the two trade places. The key is down from the
  // press on, first as skip, then as fire: nothing acts on it until it is let go.
  Device.Waiting.push_back(SPress{false, SCANCODE_X});
  HoldKeys({KEY_X});
  Pass();
  EXPECT_EQ(Options->WaitingKey(), -1);
  HoldKeys({KEY_Z});
  Pass();
  Pass();
  EXPECT_EQ(Options->WaitingKey(), -1);
  HoldKeys({});
  Pass();
  EXPECT_EQ(Options->Settings().Keys[KEY_Z], SCANCODE_X);
  EXPECT_EQ(Options->Settings().Keys[KEY_X], SCANCODE_Z);
  EXPECT_EQ(BoundKeys()[KEY_Z], SCANCODE_X);
  EXPECT_EQ(BoundKeys()[KEY_X], SCANCODE_Z);
  EXPECT_EQ(Saved().Keys, Options->Settings().Keys);

  // A pad button binds the pad's fire, and Escape cancels a wait.
  Tap(KEY_Z);
  Press(PAD_WEST, true);
  EXPECT_EQ(Options->Settings().PadButtons[KEY_Z], PAD_WEST);
  EXPECT_EQ(Options->Settings().Keys[KEY_Z], SCANCODE_X);
  Pass();
  Tap(KEY_Z);
  EXPECT_EQ(Options->WaitingKey(), KEY_Z);
  Press(SCANCODE_ESCAPE);
  EXPECT_EQ(Options->WaitingKey(), -1);
  EXPECT_TRUE(Options->IsOpen()) << "Escape ends the wait, not the screen";
  EXPECT_EQ(Options->Settings().Keys[KEY_Z], SCANCODE_X);

  // The defaults line puts every key and button back.
  GoTo(COptionsScreen::LineDefaultKeys);
  Tap(KEY_Z);
  EXPECT_EQ(Options->Settings().Keys, DefaultKeys);
  EXPECT_EQ(Options->Settings().PadButtons, DefaultPadButtons);
  EXPECT_EQ(BoundKeys()[KEY_Z], SCANCODE_Z);
  EXPECT_EQ(Saved(), Options->Settings());
}

// RETRY takes a key of its own: no pad button, no game key's; a game key that
// takes RETRY's key trades with it, and the defaults line puts it back.
TEST_F(OptionsScreenTest, RetryTakesAKeyNoGameKeyHas) {
  constexpr int T = 23;
  OpenOptions();
  GoTo(COptionsScreen::LineRetryKey);
  EXPECT_TRUE(Shows("⇒RETRY"));
  Tap(KEY_Z);
  EXPECT_EQ(Options->WaitingKey(), KEY_COUNT);
  Press(PAD_WEST, true);
  Press(SCANCODE_X);
  Press(SCANCODE_F2);
  EXPECT_EQ(Options->WaitingKey(), KEY_COUNT) << "a button, skip's key and F2 are no answer";
  Press(T);
  EXPECT_EQ(Options->WaitingKey(), -1);
  EXPECT_EQ(Saved().RetryKey, T);

  GoTo(static_cast<int>(COptionsScreen::LineFirstKey) + KEY_Z);
  Tap(KEY_Z);
  Press(T);
  EXPECT_EQ(Options->Settings().Keys[KEY_Z], T);
  EXPECT_EQ(Options->Settings().RetryKey, SCANCODE_Z) << "fire and RETRY traded places";
  GoTo(COptionsScreen::LineDefaultKeys);
  Tap(KEY_Z);
  EXPECT_EQ(Saved().RetryKey, SCANCODE_R);
}

// The practice screen rides after the options screen and reads its presses:
// F2 opens it on the title only, its lines step their values, Escape closes
// it, START ends the title's run with the choice, and the title comes back
// with the screen open.
TEST_F(OptionsScreenTest, ThePracticeScreenChoosesASectionAndStartsIt) {
  int starts = 0;
  CPracticeScreen practice(Device, *Options, nullptr, [&starts] { starts++; });
  practice.Started();
  const auto pass = [&] {
    Platform.ClearEvents();
    Device.Pump();
    Options->BeforeKeys();
    practice.BeforeKeys();
    UpdateKeyState();
    if (Options->MovesGame() && practice.MovesGame()) Game->Move();
    Game->Draw();
    Options->AfterDraw();
    practice.AfterDraw();
  };
  const auto tap = [&](int key) {
    HoldKeys({key});
    pass();
    HoldKeys({});
    pass();
  };
  pass();
  EXPECT_TRUE(Shows("F2: PRACTICE"));
  Device.Waiting.push_back(SPress{false, SCANCODE_F2});
  pass();
  pass();
  ASSERT_TRUE(practice.IsOpen());
  EXPECT_EQ(practice.Cursor(), CPracticeScreen::LineStart);
  EXPECT_TRUE(Shows("BEST SO FAR"));
  auto* title = First<CTitle>(Game->SceneList);
  ASSERT_NE(title, nullptr);
  tap(KEY_DOWN);  // the title's menu stands still under it
  EXPECT_EQ(title->Cursor, 0);
  for (int key : {KEY_UP, KEY_UP, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_LEFT, KEY_LEFT, KEY_LEFT}) {
    tap(key);
  }
  EXPECT_EQ(practice.Choice().Section, SectionSecondForm);
  EXPECT_EQ(practice.Choice().Ships, 0) << "the ships stop at 0";
  tap(KEY_ESC);
  EXPECT_FALSE(practice.IsOpen());
  EXPECT_EQ(starts, 0);

  Device.Waiting.push_back(SPress{true, PAD_GUIDE});
  pass();
  pass();
  ASSERT_TRUE(practice.IsOpen());
  tap(KEY_Z);
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(practice.Starting());
  EXPECT_EQ(practice.Choice().Section, SectionSecondForm) << "the choice stands";
  practice.Reopen();
  practice.Started();
  EXPECT_TRUE(practice.IsOpen());
  EXPECT_FALSE(practice.Starting());
}

TEST_F(OptionsScreenTest, EscapeClosesTheScreenAlsoWhenPauseIsAnotherKey) {
  SSettings settings;
  settings.Keys[KEY_ESC] = 19;  // P
  Start(settings);
  OpenOptions();
  Press(SCANCODE_ESCAPE);
  EXPECT_FALSE(Options->IsOpen());
}

TEST_F(OptionsScreenTest, F11IsRememberedAsTheFullscreenSetting) {
  Pass();
  Device.Fullscreen = true;
  Pass();
  EXPECT_TRUE(Options->Settings().Fullscreen);
  EXPECT_TRUE(Saved().Fullscreen);
  Device.Fullscreen = false;
  Pass();
  EXPECT_FALSE(Saved().Fullscreen);
}

TEST_F(OptionsScreenTest, OnlyTheWindowSizesThatFitTheScreenAreOffered) {
  OpenOptions();
  GoTo(COptionsScreen::LineWindowScale);
  struct SCase {
    int Largest;
    std::vector<int> Offered;  // from x1, Right after Right
  };
  for (const SCase& c : {SCase{1, {WindowScaleFit}}, SCase{2, {2, WindowScaleFit}},
                         SCase{3, {2, 3, WindowScaleFit}}}) {
    Device.Largest = c.Largest;
    Tap(KEY_LEFT);
    Tap(KEY_LEFT);
    Tap(KEY_LEFT);
    ASSERT_EQ(Options->Settings().WindowScale, 1) << c.Largest;
    std::vector<int> offered;
    for (int step = 0; step < 4; step++) {
      Tap(KEY_RIGHT);
      if (offered.empty() || offered.back() != Options->Settings().WindowScale) {
        offered.push_back(Options->Settings().WindowScale);
      }
    }
    EXPECT_EQ(offered, c.Offered) << "largest that fits: x" << c.Largest;
    // Z comes round through the same sizes.
    Tap(KEY_Z);
    EXPECT_EQ(Options->Settings().WindowScale, 1) << c.Largest;
  }
  // A size from the file that this screen can't hold: Left goes to the
  // largest that fits, Right to FIT.
  SSettings settings;
  settings.WindowScale = 3;
  Start(settings);
  Device.Largest = 1;
  OpenOptions();
  GoTo(COptionsScreen::LineWindowScale);
  Tap(KEY_LEFT);
  EXPECT_EQ(Device.Scale, 1);
  Start(settings);
  OpenOptions();
  GoTo(COptionsScreen::LineWindowScale);
  Tap(KEY_RIGHT);
  EXPECT_EQ(Device.Scale, WindowScaleFit);
}

TEST_F(OptionsScreenTest, TheHelpNamesTheKeyFireIsBoundTo) {
  SSettings settings;
  settings.Keys[KEY_Z] = 44;  // Space
  Start(settings);
  OpenOptions();
  EXPECT_TRUE(Shows("↑↓: CHOOSE   ←→ KEY44: CHANGE   ESC: BACK"));
  GoTo(static_cast<int>(COptionsScreen::LineFirstKey) + KEY_UP);
  EXPECT_TRUE(Shows("KEY44, THEN THE NEW KEY"));
  GoTo(COptionsScreen::LineDefaultKeys);
  EXPECT_TRUE(Shows("KEY44: BACK TO THE KEYS THE GAME CAME WITH"));
  for (const std::string& text : Texts()) {
    EXPECT_EQ(text.find("Z:"), std::string::npos) << text;
    EXPECT_EQ(text.find("Z,"), std::string::npos) << text;
  }
}

TEST_F(OptionsScreenTest, HintsShowTheBoundKeysUntilSwitchedOff) {
  SSettings settings;
  settings.Keys[KEY_Z] = 44;
  settings.Keys[KEY_X] = 4;
  settings.Keys[KEY_ESC] = SCANCODE_ESCAPE;
  Start(settings);
  CHints hints(Device, *Options);
  const auto pass = [&] {
    Pass();
    hints.AfterDraw();
  };
  pass();
  EXPECT_TRUE(Shows("KEY44: SELECT"));
  EXPECT_TRUE(Shows("VERKUOLIN"));
  // The options screen covers the title: no hint over it. Its HINTS line
  // switches them off, and the file keeps that.
  OpenOptions();
  hints.AfterDraw();
  EXPECT_FALSE(Shows("KEY44: SELECT"));
  GoTo(COptionsScreen::LineHints);
  Tap(KEY_Z);
  EXPECT_FALSE(Saved().ShowHints);
  Press(SCANCODE_F1);
  pass();
  EXPECT_FALSE(Shows("KEY44: SELECT"));
  EXPECT_FALSE(Shows("VERKUOLIN"));
  EXPECT_TRUE(Shows("F1: OPTIONS"));
  OpenOptions();
  GoTo(COptionsScreen::LineHints);
  Tap(KEY_Z);
  EXPECT_TRUE(Saved().ShowHints);
  Press(SCANCODE_F1);
  // The pause and the continue countdown.
  Tap(KEY_Z);  // START
  for (int i = 0; i < 60; i++) pass();
  Tap(KEY_ESC);
  ASSERT_NE(First<CPause>(Game->SceneList), nullptr);
  pass();
  EXPECT_TRUE(Shows("KEY41: RESUME"));
  Tap(KEY_ESC);
  Game->Lives = 0;
  new CContinue();
  pass();
  EXPECT_TRUE(Shows("KEY44: CONTINUE  KEY4: FASTER"));
  EXPECT_FALSE(Shows("KEY41: RESUME"));
  // The window's labels, as a hint line names them.
  EXPECT_EQ(HintKeyName("Escape"), "ESC");
  EXPECT_EQ(HintKeyName("Space"), "SPACE");
  EXPECT_EQ(HintKeyName("Left Shift"), "LEFT SHIFT");
}

class FocusPauseTest : public OptionsScreenTest {
 protected:
  // From the title into the stage, past "Get Ready".
  void Play() {
    Tap(KEY_Z);
    Frames(60);
    ASSERT_NE(First<CStage>(Game->SceneList), nullptr);
  }
  void Frames(int count) {
    for (int i = 0; i < count; i++) Pass();
  }
  void LoseFocus() {
    Device.FocusLost = true;
    Pass();
  }
  bool Paused() const { return First<CPause>(Game->SceneList) != nullptr; }
};

TEST_F(FocusPauseTest, LosingTheFocusInPlayIsOnePassOfEscapeAndOpensThePause) {
  Play();
  LoseFocus();
  EXPECT_EQ(Device.Taps, std::vector<int>{VK_ESCAPE});
  EXPECT_TRUE(Paused());
  EXPECT_TRUE(Shows("Pause　状態です。"));
  // Back in focus it stays paused; the player's Escape ends it.
  Frames(30);
  EXPECT_TRUE(Paused());
  Tap(KEY_ESC);
  EXPECT_FALSE(Paused());
  EXPECT_EQ(Device.Taps.size(), 1u);
}

TEST_F(FocusPauseTest, NothingHappensOutsidePlayOrWithTheOptionOff) {
  LoseFocus();  // the title
  Play();
  Tap(KEY_ESC);
  ASSERT_TRUE(Paused());
  LoseFocus();  // already paused: a second Escape would end the pause
  EXPECT_TRUE(Paused());
  Tap(KEY_ESC);
  Game->MyShip = nullptr;
  Game->Lives = 0;
  new CContinue();
  Pass();
  LoseFocus();  // the countdown
  Game->DeleteScenesHiddenByTheEnding();
  new CStageClear();
  Pass();
  LoseFocus();  // the stage clear
  EXPECT_TRUE(Device.Taps.empty());

  SSettings off;
  off.PauseOnFocusLoss = false;
  Restart();
  Start(off);
  Play();
  LoseFocus();
  Frames(5);
  EXPECT_TRUE(Device.Taps.empty());
  EXPECT_FALSE(Paused());
}

TEST_F(FocusPauseTest, AHeldEscapeDelaysThePressUntilItIsUp) {
  Play();
  Tap(KEY_ESC);
  HoldKeys({KEY_ESC});  // ends the pause, then stays down
  Pass();
  Pass();
  ASSERT_FALSE(Paused());
  LoseFocus();
  EXPECT_TRUE(Device.Taps.empty()) << "Escape is held: a tap would not read as pushed";
  HoldKeys({});
  Pass();  // Escape reads as let go
  Pass();
  EXPECT_EQ(Device.Taps, std::vector<int>{VK_ESCAPE});
  EXPECT_TRUE(Paused());
}

}  // namespace
