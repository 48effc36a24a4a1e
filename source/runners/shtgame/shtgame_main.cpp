// The game's executable: the SDL backend under the game core.
#include "Main.h"
#include "Platform.h"
#include "SdlPlatform.h"

int main() {
  ChangeToDataDirectory();
  CSdlPlatform platform;
  SetPlatformBackend(&platform);
  const int status = WinMain(nullptr, nullptr, nullptr, 0);
  SetPlatformBackend(nullptr);
  return status;
}
