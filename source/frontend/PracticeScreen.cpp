/*
 * Lets the player set up a practice game from a menu laid over the title, which stands still while
 * the menu is open. BeforeKeys opens the menu, MovesGame works its lines and holds the title back,
 * and AfterDraw paints it or, when it is closed, the hint for its key. F2 and the guide button
 * come from the presses the options screen gathered, so that screen's hooks must run first in each
 * pass. Choosing START sets a flag and calls the function given at construction; the flag stays
 * set until Reopen.
 */
#include "PracticeScreen.h"

#include <algorithm>
#include <cstdio>

#include "KeyNames.h"
#include "Platform.h"
#include "PracticeTable.h"
#include "Profile.h"
#include "TitleScores.h"
#include "VeilLayout.h"

namespace {

using namespace veil;

// Beside the veil's layout: the choices a line apart, the bests under its
// second rule (y 246).
constexpr int LineSpacing = 18;
constexpr int BestHeaderY = 262;
constexpr int FirstBestY = BestHeaderY + LineSpacing;
// Beside the options' "F1: OPTIONS" in the title's bottom-left corner.
constexpr int HintX = 112;
constexpr int HintY = 456;
// The boss's clock counts passes of 16 ms.
constexpr double PassSeconds = 0.016;

const std::uint32_t Grey = ColorOf(150, 150, 150);

bool PadPressed(const std::vector<SPress>& presses, int button) {
  return std::any_of(presses.begin(), presses.end(),
                     [button](const SPress& p) { return p.Pad && p.Code == button; });
}
bool KeyPressed(const std::vector<SPress>& presses, int scancode) {
  return std::any_of(presses.begin(), presses.end(),
                     [scancode](const SPress& p) { return !p.Pad && p.Code == scancode; });
}

// Null, a section with no best yet, gives a dash. A clock best is turned from passes into seconds:
// 625 passes read as 10.0 S.
std::string BestText(const SPracticeBest* best) {
  if (best == nullptr) return "-";
  char text[48];
  if (best->Measure == EPracticeMeasure::Score) {
    std::snprintf(text, sizeof text, "%lld POINTS", static_cast<long long>(best->Value));
  } else {
    std::snprintf(text, sizeof text, "BEATEN, %.1f S LEFT",
                  static_cast<double>(best->Value) * PassSeconds);
  }
  return text;
}

}  // namespace

CPracticeScreen::CPracticeScreen(COptionsDevice& device, const COptionsScreen& options,
                                 CProfile* profile, FStart start)
    : Device(device), Options(options), Profile(profile), StartRun(std::move(start)) {}

// Opens nothing by itself: Started turns the request into Open and clears it, so a run without a
// new Reopen begins with the screen closed.
void CPracticeScreen::Reopen() {
  Start = false;
  OpenAtStart = true;
}

void CPracticeScreen::Started() {
  Veil = LoadImageFile(VeilPicture);
  Blip = LoadSoundFile(BlipSound, 1);
  Open = OpenAtStart;
  JustOpened = Open;
  OpenAtStart = false;
}

std::string CPracticeScreen::KeyName(int gameKey) const {
  return HintKeyName(Device.KeyLabel(Options.Settings().Keys[gameKey]));
}

void CPracticeScreen::BeforeKeys() {
  if (Open || Options.IsOpen() || !TitleShown()) return;
  const std::vector<SPress>& presses = Options.PassPresses();
  if (KeyPressed(presses, SCANCODE_F2) || PadPressed(presses, PAD_GUIDE)) {
    Open = true;
    JustOpened = true;
    Line = LineStart;
  }
}

bool CPracticeScreen::MovesGame() {
  if (!Open) return true;
  // The F2 that opened the screen is still among this pass's presses, and HandleMenu would close
  // the screen with it at once.
  if (JustOpened) {
    JustOpened = false;
  } else if (!Start) {
    // After START the menu no longer reads keys, so a second push of Z cannot call StartRun again.
    HandleMenu();
  }
  // False also in the pass that closes the screen, so the title does not move on the ESC that
  // closed it.
  return false;
}

void CPracticeScreen::HandleMenu() {
  const std::vector<SPress>& presses = Options.PassPresses();
  if (Pushed(KEY_ESC) || KeyPressed(presses, SCANCODE_F2) || PadPressed(presses, PAD_GUIDE)) {
    Open = false;
    return;
  }
  if (Pushed(KEY_UP) && Line > 0) Line--;
  if (Pushed(KEY_DOWN) && Line < LineCount - 1) Line++;
  int step = 0;
  if (Pushed(KEY_LEFT)) step = -1;
  if (Pushed(KEY_RIGHT) || (Pushed(KEY_Z) && Line != LineStart)) step = 1;
  if (step != 0) {
    const SPracticeChoice before = Chosen;
    switch (Line) {
      case LineSection:
        // SectionCount is added so that the remainder is never negative: left from 0 gives (0 - 1
        // + 4) % 4 = 3, the last section.
        Chosen.Section = (Chosen.Section + step + SectionCount) % SectionCount;
        break;
      case LineShips:
        Chosen.Ships = std::clamp(Chosen.Ships + step, 0, MaxPracticeShips);
        break;
      case LineAutoRetry:
        Chosen.AutoRetry = !Chosen.AutoRetry;
        break;
      default:
        break;
    }
    // At either end of the ships the clamp leaves the choice as it was, and no sound is played.
    if (!(Chosen == before)) PlaySoundEffect(Blip);
  }
  // A reason in Why means that practice cannot be had: Z then does nothing here, and the bottom
  // line shows the reason.
  if (Line == LineStart && Pushed(KEY_Z) && Why.empty()) {
    Start = true;
    StartRun();
  }
}

void CPracticeScreen::AfterDraw() {
  if (Open) {
    DrawScreen();
  } else if (TitleShown() && !Options.IsOpen()) {
    DrawTextFormatted(HintX, HintY, White, "F2: PRACTICE");
  }
}

void CPracticeScreen::DrawScreen() const {
  DrawImage(0, 0, Veil);
  DrawTextFormatted(LabelX, HeadingY, White, "PRACTICE");
  // Both arrays are indexed by ELine, so a new line needs its place in each; an empty value is not
  // drawn.
  const char* const labels[LineCount] = {"SECTION", "SHIPS", "AUTO RETRY", "START"};
  char ships[8];
  std::snprintf(ships, sizeof ships, "%d", Chosen.Ships);
  const std::string values[LineCount] = {PracticeSections[Chosen.Section].Label, ships,
                                         Chosen.AutoRetry ? "ON" : "OFF", ""};
  for (int line = 0; line < LineCount; line++) {
    const int y = FirstLineY + LineSpacing * line;
    DrawLabel(y, labels[line], line == Line);
    if (!values[line].empty()) DrawTextFormatted(ValueX, y, White, "%s", values[line].c_str());
  }
  DrawTextFormatted(LabelX, BestHeaderY, Grey, "BEST SO FAR");
  // This is a copy, so the pointers Best gives stay good while the saver changes the profile's own
  // table. Without a profile the table is empty and each section shows a dash.
  const CPracticeTable bests = Profile != nullptr ? Profile->PracticeBests() : CPracticeTable();
  for (int i = 0; i < SectionCount; i++) {
    const int y = FirstBestY + LineSpacing * i;
    DrawTextFormatted(LabelX, y, White, "%s", PracticeSections[i].Label);
    DrawTextFormatted(ValueX, y, White, "%s",
                      BestText(bests.Best(PracticeSections[i].Name)).c_str());
  }
  const char* about = "";
  switch (Line) {
    case LineSection:
      about = "WHERE THE GAME BEGINS, AS THE DEMO REACHES IT";
      break;
    case LineShips:
      about = "THE SHIPS IN RESERVE AS IT BEGINS";
      break;
    case LineAutoRetry:
      about = "ON: A LOST SHIP STARTS THE SECTION AGAIN";
      break;
    default:
      about = Why.empty() ? "SCORE 0; PRACTICE NEVER ENTERS THE TABLE" : Why.c_str();
      break;
  }
  DrawTextFormatted(LabelX, AboutY, Grey, "%s", about);
  DrawTextFormatted(LabelX, HelpY, White, "%s: START  %s: BACK", KeyName(KEY_Z).c_str(),
                    KeyName(KEY_ESC).c_str());
}
