// The game's executable: the SDL backend under the game core, with the
// player's settings and options screen, and their profile (high scores and
// replays) or a replay to watch.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "AttractMode.h"
#include "FrameHookChain.h"
#include "Hints.h"
#include "KeyNames.h"
#include "Main.h"
#include "OptionsScreen.h"
#include "Platform.h"
#include "Practice.h"
#include "PracticeScreen.h"
#include "Profile.h"
#include "Replay.h"
#include "ReplayTheatre.h"
#include "ScoreAttack.h"
#include "SdlPlatform.h"
#include "SessionWindow.h"
#include "Settings.h"

namespace {

// The exit status of a replay that did not play back as recorded, as shtsim's.
constexpr int ReplayMismatchStatus = 3;

// The demo the title plays when left alone, in the data folder.
const char* const DemoPath = "data/demo.vkr";

// The window, the volumes and the keys as the player set them. The screen
// itself is offered only in play, not while a replay is watched. A practice
// game taken over from the replay is kept in the profile.
int Watch(const std::string& path, const std::string& profileFolder, CSettingsFile& settingsFile) {
  SReplay replay;
  std::string error;
  if (!LoadReplay(path, replay, error)) {
    std::fprintf(stderr, "shtgame: %s\n", error.c_str());
    return 2;
  }
  ChangeToDataDirectory();
  CSdlPlatform platform;
  const COptionsScreen settings(platform, settingsFile, settingsFile.Load());
  std::unique_ptr<CProfile> profile;
  if (!profileFolder.empty()) profile = std::make_unique<CProfile>(profileFolder);
  CReplayTheatre theatre(replay, platform, &platform, profile.get(),
                         CScoreAttack::WallClockSeconds);
  CWatchSettings watchSettings(settings.Settings());
  CBossBars bossBars;
  theatre.ReadMarksFirst();
  const int status = theatre.Run({&watchSettings, &bossBars});
  if (profile != nullptr) profile->Flush();
  if (!theatre.PracticeKeptAs().empty()) {
    std::printf("shtgame: the practice game is kept as %s\n", theatre.PracticeKeptAs().c_str());
  } else if (theatre.TakenOver()) {
    std::fprintf(stderr, "shtgame: the practice game was not kept\n");
  }
  // A replay stopped by the viewer is not checked: it did not run to its end.
  if (theatre.Finished() && !theatre.Played().Verified()) {
    std::fprintf(stderr, "shtgame: %s did not play back as recorded\n", path.c_str());
    return ReplayMismatchStatus;
  }
  return status;
}

// The keys practice reads beyond the game's seven, as the player bound them.
CPracticeRun::SKeys PracticeKeys(CSdlPlatform& platform, const SSettings& settings) {
  CPracticeRun::SKeys keys;
  keys.RetryScancode = settings.RetryKey;
  keys.RetryPad = PAD_BACK;
  keys.RetryName = HintKeyName(platform.KeyLabel(settings.RetryKey));
  keys.FireName = HintKeyName(platform.KeyLabel(settings.Keys[KEY_Z]));
  return keys;
}

// The title and its games, and practice between them: the window stays open
// while the frame loop runs for the title, ends for a section's practice and
// runs for the title again with the practice screen open.
int Play(const std::string& profileFolder, CSettingsFile& settingsFile) {
  ChangeToDataDirectory();
  CSdlPlatform platform;
  CSessionWindow session(platform);
  std::unique_ptr<CProfile> profile;
  if (!profileFolder.empty()) {
    profile = std::make_unique<CProfile>(profileFolder);
  } else {
    ReportOnStderr("no home folder is known: scores and replays are not saved");
  }
  CScoreAttack scoreAttack(profile.get(), nullptr);
  // The title's loop runs again after each practice; the profile waits for
  // its saves once, as it goes.
  scoreAttack.KeepAcrossRuns();
  COptionsScreen options(platform, settingsFile, settingsFile.Load());
  CBossBars bossBars;
  CHints hints(platform, options);
  CPracticeScreen practiceScreen(platform, options, profile.get(),
                                 [&session] { session.EndRun(); });
  // The options screen and then practice's last: while open they cover the title's table.
  CFrameHookChain hooks{&scoreAttack, &bossBars, &hints, &options, &practiceScreen};
  // The demo over all of them, which never see it.
  SReplay demo;
  std::string error;
  std::unique_ptr<CAttractMode> attract;
  std::unique_ptr<CAttractBackend> demoBackend;
  if (LoadReplay(DemoPath, demo, error)) {
    attract = std::make_unique<CAttractMode>(demo, hooks, &platform,
                                             [&options] { return options.Settings().DemoSound; });
    demoBackend = std::make_unique<CAttractBackend>(session, *attract);
  } else {
    std::fprintf(stderr, "shtgame: no demo on the title: %s\n", error.c_str());
    practiceScreen.Unavailable("NO DEMO GAME: NO PRACTICE");
  }
  std::optional<SSectionStarts> starts;
  int status = 0;
  for (;;) {
    SetPlatformBackend(demoBackend != nullptr ? static_cast<CPlatformBackend*>(demoBackend.get())
                                              : &session);
    SetFrameHooks(attract != nullptr ? static_cast<CFrameHooks*>(attract.get()) : &hooks);
    status = WinMain(nullptr, nullptr, nullptr, 0);
    SetFrameHooks(nullptr);
    SetPlatformBackend(nullptr);
    if (session.Closed() || !practiceScreen.Starting()) break;
    // The sections' places in the demo, found once: the first start reads it all.
    if (!starts) {
      starts.emplace();
      if (!FindSectionStarts(demo, session, *starts, error)) {
        std::fprintf(stderr, "shtgame: %s\n", error.c_str());
        practiceScreen.Unavailable("THE DEMO GAME HAS NO SUCH SECTION");
        starts.reset();
      }
    }
    if (starts) {
      CPracticeRun run(demo, session, &platform, profile.get(), CScoreAttack::WallClockSeconds,
                       *starts, practiceScreen.Choice(),
                       PracticeKeys(platform, options.Settings()));
      CWatchSettings watchSettings(options.Settings());
      status = run.Run({&watchSettings, &bossBars, &hints});
      if (session.Closed()) break;
    }
    practiceScreen.Reopen();
  }
  session.Close();
  return status;
}

int Run(int argc, char** argv) {
  CLI::App app{"ヴェルクオリン: a one-stage vertical shooting game."};
  std::string profile;
  std::string replay;
  std::string settings;
  app.add_option("--profile", profile,
                 "keep the high scores and replays in this folder instead of "
                 "$XDG_DATA_HOME/verkuolin (~/.local/share/verkuolin)");
  app.add_option("--replay", replay,
                 "watch this replay: Space pauses, '.' and ',' step, Up and Down change the "
                 "speed, Left and Right seek 5 s (30 s with Shift), Home and PageUp/PageDown go "
                 "to the start and the marks, Z (paused) takes over as a practice game kept in "
                 "the profile, Escape stops; nothing else is recorded meanwhile");
  app.add_option("--settings", settings,
                 "the settings file to read and write instead of "
                 "$XDG_CONFIG_HOME/verkuolin/settings.ini");
  std::string renderer;
  app.add_option("--renderer", renderer,
                 "draw with SDL's renderer of this name (opengl, opengles2, software) instead "
                 "of the one the game chooses, and say on stderr which one draws; "
                 "SDL_RENDER_DRIVER does the same");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }
  if (!renderer.empty()) CSdlPlatform::AskForRenderer(renderer);
  CSettingsFile settingsFile(settings.empty() ? DefaultSettingsPath() : AbsolutePath(settings));
  const std::string profileFolder =
      profile.empty() ? DefaultProfileFolder() : AbsolutePath(profile);
  if (!replay.empty()) return Watch(AbsolutePath(replay), profileFolder, settingsFile);
  return Play(profileFolder, settingsFile);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    // Running out of memory at start-up is all that throws here.
    std::fprintf(stderr, "shtgame: %s\n", error.what());
    return 1;
  }
}
