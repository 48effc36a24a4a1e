// The game's executable: the SDL backend under the game core, with the
// player's settings and the options screen around it.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Main.h"
#include "OptionsScreen.h"
#include "Platform.h"
#include "SdlPlatform.h"
#include "Settings.h"

// Only running out of memory throws past the option parsing; it ends the
// game here as it would anywhere in the frame loop.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  CLI::App app{"ヴェルクオリン (Verkuolin): a vertical shooting game."};
  std::string settingsPath;
  app.add_option("--settings", settingsPath,
                 "the settings file to read and write instead of "
                 "$XDG_CONFIG_HOME/verkuolin/settings.ini");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "shtgame: %s\n", error.what());
    return 2;
  }
  // Named from where the game was started, before it moves to its data.
  if (settingsPath.empty()) {
    settingsPath = DefaultSettingsPath();
  } else {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(settingsPath, error);
    if (!error) settingsPath = absolute.string();
  }

  ChangeToDataDirectory();
  CSdlPlatform platform;
  CSettingsFile settingsFile(settingsPath);
  COptionsScreen options(platform, settingsFile, settingsFile.Load());
  SetPlatformBackend(&platform);
  SetFrameHooks(&options);
  const int status = WinMain(nullptr, nullptr, nullptr, 0);
  SetFrameHooks(nullptr);
  SetPlatformBackend(nullptr);
  return status;
}
