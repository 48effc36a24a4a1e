// The practice screen, opened from the title (F2, or a pad's guide button)
// as the options are: the section, the ships in reserve and AUTO RETRY, the
// best result of each section so far, and START, which ends the title's run
// so that the section's practice can begin (CPracticeRun); once it is over,
// the title comes back with this screen open.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Main.h"
#include "OptionsDevice.h"
#include "OptionsScreen.h"
#include "Practice.h"

class CProfile;

class CPracticeScreen final : public CFrameHooks {
 public:
  enum ELine : int { LineSection, LineShips, LineAutoRetry, LineStart, LineCount };
  // Called when START is chosen: the title's run is to end.
  using FStart = std::function<void()>;

  // The keys are the options screen's (read as it reads them, its presses
  // included); `profile` may be null (no bests shown).
  CPracticeScreen(COptionsDevice& device, const COptionsScreen& options, CProfile* profile,
                  FStart start);

  // Practice cannot be had (no demo game): the screen says why instead.
  void Unavailable(std::string why) { Why = std::move(why); }
  // START was chosen; the choice stands until Reopen.
  bool Starting() const { return Start; }
  const SPracticeChoice& Choice() const { return Chosen; }
  // The title's next run begins with the screen open again.
  void Reopen();
  bool IsOpen() const { return Open; }
  int Cursor() const { return Line; }

  void Started() override;
  void BeforeKeys() override;
  bool MovesGame() override;
  void AfterDraw() override;

 private:
  void HandleMenu();
  void DrawScreen() const;
  std::string KeyName(int gameKey) const;
  bool Pushed(int key) const { return KeyState[key] == KEY_PUSH; }

  COptionsDevice& Device;
  const COptionsScreen& Options;
  CProfile* Profile;
  FStart StartRun;
  std::string Why;

  SPracticeChoice Chosen;
  bool Open = false;
  bool OpenAtStart = false;
  bool JustOpened = false;
  bool Start = false;
  int Line = LineStart;
  int Veil = -1;
  int Blip = -1;
};
