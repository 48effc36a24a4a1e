/*
 * Shows a replay in the running game and lets the viewer pause, seek, change speed or take the
 * game over. BeginPass walks through the phases: reading collects the marks, seeking catches up,
 * watching obeys the controls, and practice records the player's keys. The game is not run
 * backwards: a seek only stores Sought, the next BeginPass answers Restart, and Run enters WinMain
 * again to play the recording from its start up to Target. BeforeKeys, MovesGame and AfterMove
 * keep the player, the drawn pass and the practice recording in step.
 */
#include "ReplayTheatre.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "FrameHookChain.h"
#include "Platform.h"
#include "Profile.h"
#include "ReplayRecorder.h"

namespace {

// Each speed as a fraction of normal: passes played per refresh.
struct SSpeed {
  int Passes;     // passes played in a group of refreshes
  int Refreshes;  // refreshes in the group; one of them shows the last pass
  const char* Label;
};
constexpr SSpeed Speeds[CReplayTheatre::SpeedCount] = {
    {1, 4, "×1/4"}, {1, 2, "×1/2"}, {1, 1, "×1"}, {2, 1, "×2"}, {4, 1, "×4"}, {8, 1, "×8"},
};
constexpr int HurriedPasses = 4;  // Tab held: at least four passes a refresh

constexpr int ShortSeekSeconds = 5;
constexpr int LongSeekSeconds = 30;
constexpr int ControlsSeconds = 4;  // the controls stay up after a key
constexpr int PassesPerSecond = 1000 / CTheatreBackend::PassMilliseconds;  // whole passes
constexpr int ControlsPasses = ControlsSeconds * PassesPerSecond;
// A mark is sought this long before it happens; PageUp within the same time
// after one goes on to the one before.
constexpr std::uint32_t MarkLeadPasses = PassesPerSecond;

// The overlay at the bottom of the field, in pixels.
constexpr int FieldLeft = 8;
constexpr int BarWidth = 480;  // thirty full-width bar pieces
constexpr int BarPiece = 16;
constexpr int StatusY = 408;
constexpr int PlayheadY = 426;
constexpr int BarY = 442;
constexpr int HelpY = 460;
constexpr int PracticeLabelY = 44;  // under the frame-rate overlay
const std::uint32_t White = ColorOf(255, 255, 255);
const std::uint32_t Grey = ColorOf(120, 120, 120);
const std::uint32_t Yellow = ColorOf(255, 255, 0);
const std::uint32_t MarkColours[MarkCount] = {
    ColorOf(255, 64, 64), ColorOf(64, 255, 64), ColorOf(255, 220, 0),
    ColorOf(255, 140, 0), ColorOf(0, 230, 255), ColorOf(255, 64, 255),
};

const char* const PlayingHelp = "SPACE:PAUSE ↑↓:SPEED ←→:5S SHIFT:30S HOME PGUP/DN:MARK ESC";
const char* const PausedHelp = "SPACE:PLAY ,.:STEP ←→:5S HOME PGUP/DN:MARK Z:TAKE OVER ESC";

// "m:ss" of the game's time at a pass.
std::string GameTime(std::uint32_t pass) {
  // Widened before the product, which could pass 32 bits for a large pass number. 75 seconds come
  // out as 1:15.
  const std::uint64_t seconds = std::uint64_t{pass} * CTheatreBackend::PassMilliseconds / 1000;
  char text[24];
  std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return text;
}

}  // namespace

CReplayTheatre::CReplayTheatre(const SReplay& replay, CPlatformBackend& window,
                               COptionsDevice* controls, CProfile* profile, CClock clock)
    : Replay(replay),
      Controls(controls),
      Profile(profile),
      Clock(std::move(clock)),
      Window(window, *this),
      Player(replay) {}

void CReplayTheatre::ReadMarksFirst() {
  Phase = EPhase::Reading;
  // The target is the whole length, so the recording runs through once before BeginPass restarts
  // it for the viewer, or stops if only the marks were wanted.
  Target = Replay.Passes;
}

void CReplayTheatre::ReadMarksOnly() {
  ReadMarksFirst();
  OnlyMarks = true;
}

int CReplayTheatre::Run(const std::vector<CFrameHooks*>& overlays) {
  std::vector<CFrameHooks*> hooks{this};
  hooks.insert(hooks.end(), overlays.begin(), overlays.end());
  CFrameHookChain chain(hooks);
  SetPlatformBackend(&Window);
  SetFrameHooks(&chain);
  int status = 0;
  // Each turn is one run of the game from its start, so every seek costs another turn. The status
  // returned is that of the last run.
  do {
    status = WinMain(nullptr, nullptr, nullptr, 0);
  } while (Window.Restarting());
  // Both are taken back before the local chain goes out of scope.
  SetFrameHooks(nullptr);
  SetPlatformBackend(nullptr);
  if (Phase == EPhase::PracticeOver && Profile != nullptr) {
    Profile->Flush();
    PracticePath = Profile->PracticeKeptAs();
  }
  return status;
}

// Only notes the wish; BeginPass carries it out. Passes count from 0, so a replay of 500 accepts 0
// to 499 and refuses 500. On a refusal `why` holds the reason and an earlier pending seek stays.
bool CReplayTheatre::Seek(std::uint32_t pass, std::string& why) {
  if (Phase == EPhase::Reading) {
    why = "the replay is still being read (pass " + std::to_string(Player.Passes()) + " of " +
          std::to_string(Replay.Passes) + ")";
    return false;
  }
  if (TakenOver()) {
    why = "the game has been taken over";
    return false;
  }
  if (pass >= Replay.Passes) {
    why = "pass " + std::to_string(pass) + " is past the replay's end (its last pass is " +
          std::to_string(Replay.Passes - 1) + ")";
    return false;
  }
  Sought = pass;
  return true;
}

bool CReplayTheatre::TakeOver(std::string& why) {
  if (Phase != EPhase::Watching || !Pausing) {
    why = "pause first";
    return false;
  }
  // At least one recorded pass must come before the player's, because a practice game's
  // HandOverPass starts at 1.
  if (Player.Passes() == 0 || Player.Finished() || !Player.Watcher().InGame()) {
    why = "no game is in play here";
    return false;
  }
  HandOver();
  return true;
}

void CReplayTheatre::HandOver() {
  // With 600 passes played the copy keeps passes 0 to 599, and HandOverPass is 600, the first pass
  // to take the player's keys.
  SReplay practice = FirstPassesOf(Replay, Player.Passes());
  practice.Format = SReplay::PracticeFormat;
  practice.Practice = true;
  practice.HandOverPass = Player.Passes();
  practice.GameVersion = ThisGameVersion();
  practice.Date = Clock();
  if (SectionStart) {
    practice.Section = static_cast<std::int8_t>(SectionStart->Section);
    practice.Ships = static_cast<std::int8_t>(SectionStart->Ships);
    // Changes the live game at the same point where CReplayPlayer::BeforeKeys does so in playback.
    // If the two differed, the saved practice would not play back as it was played.
    SetPracticeStart(SectionStart->Ships);
  }
  Practice = std::move(practice);
  Phase = EPhase::Practice;
  Pausing = false;
  CurrentSpeed = Normal;
}

void CReplayTheatre::StartSection(std::uint32_t pass, int section, int ships, std::string label) {
  SectionStart = SSection{pass, section, ships, std::move(label)};
  // An ordinary seek, except that BeginPass finds SectionStart set on arrival and hands over
  // without waiting for Z.
  Phase = EPhase::Seeking;
  Target = pass;
}

void CReplayTheatre::Retry() {
  if (!SectionStart || Sought) return;
  // Keeping the attempt sets PracticeOver, which would stop the loop, but BeginPass looks at
  // Sought before the phase and restarts instead.
  if (Phase == EPhase::Practice) KeepPractice();
  Sought = SectionStart->Pass;
}

void CReplayTheatre::Stop() { StopAsked = true; }

void CReplayTheatre::SetPaused(bool paused) {
  Pausing = paused;
  // A step not yet used must not move the game at a later pause.
  StepPending = false;
}

void CReplayTheatre::StepForward() {
  // A flag and not a count: two steps asked for before the same pass move the game once.
  if (Pausing) StepPending = true;
}

void CReplayTheatre::SetSpeed(int speed) {
  CurrentSpeed = std::clamp(speed, 0, SpeedCount - 1);
  // The new speed starts at the beginning of its group of refreshes.
  Cadence = 0;
}

// The reading ends with a restart, never with a pass shown.
bool CReplayTheatre::CatchingUp() const {
  if (Sought) return false;
  return Phase == EPhase::Reading ||
         (Phase == EPhase::Seeking && Player.Passes() < Target && !Player.Finished());
}

CTheatreBackend::CDirector::ENext CReplayTheatre::BeginPass() {
  // Looked at before the phase, so a seek or retry wins whatever state the theatre is in. Sought
  // is cleared here, or the next run would restart again.
  if (Sought) {
    Target = *Sought;
    Sought.reset();
    Phase = EPhase::Seeking;
    return ENext::Restart;
  }
  HoldingThisPass = false;
  switch (Phase) {
    case EPhase::Reading:
    case EPhase::Seeking:
      // Finished ends the catching up as well, for a game that is over before Target.
      if (Player.Passes() < Target && !Player.Finished()) {
        Window.SetPass(EPassShow::CaughtUp, true);
        return ENext::Play;
      }
      if (Phase == EPhase::Reading) {
        // Added last, out of order; the sort puts it in its place, as SeekMark relies on marks in
        // order of pass.
        if (Replay.Practice) TimelineMarks.push_back({Replay.HandOverPass, EMark::HandOver});
        std::stable_sort(TimelineMarks.begin(), TimelineMarks.end(),
                         [](const SMark& a, const SMark& b) { return a.Pass < b.Pass; });
        MarksKnown = true;
        if (OnlyMarks) return ENext::Stop;
        Phase = EPhase::Seeking;
        // After the restart no pass is below a target of 0, so the seek ends at once and watching
        // begins at the first pass.
        Target = 0;
        ShowControls();
        return ENext::Restart;
      }
      if (SectionStart) {
        HandOver();
        Window.SetPass(EPassShow::Shown, false);
        return ENext::Play;
      }
      Phase = EPhase::Watching;
      return BeginWatchedPass();
    case EPhase::Watching:
      return BeginWatchedPass();
    case EPhase::Practice:
      if (StopAsked) {
        KeepPractice();
        return ENext::Stop;
      }
      Window.SetPass(EPassShow::Shown, false);
      return ENext::Play;
    case EPhase::PracticeOver:
      break;
  }
  return ENext::Stop;
}

CTheatreBackend::CDirector::ENext CReplayTheatre::BeginWatchedPass() {
  // The controls come first because they can change what follows: a seek pressed when the replay
  // has finished still restarts it instead of stopping, and a take-over turns this very pass into
  // a practice pass.
  TakeControls();
  if (StopAsked) return ENext::Stop;
  if (Sought) return BeginPass();
  if (Phase == EPhase::Practice) return BeginPass();
  if (Player.Finished()) return ENext::Stop;

  EPassShow show = EPassShow::Shown;
  const SSpeed& speed = Speeds[CurrentSpeed];
  const int passes = Hurried ? std::max(speed.Passes, HurriedPasses) : speed.Passes;
  if (Pausing) {
    // While paused the speed does not matter: a pass is held unless a step is waiting, and the
    // step is used up here.
    HoldingThisPass = !StepPending;
    StepPending = false;
  } else if (speed.Refreshes > 1 && !Hurried) {
    // At ×1/4 the cadences 0, 1 and 2 hold the game and 3 moves it, so one pass is played in four
    // refreshes.
    HoldingThisPass = Cadence % speed.Refreshes != speed.Refreshes - 1;
    Cadence++;
  } else if (passes > 1) {
    // At ×4 the cadences 0, 1 and 2 are skipped and 3 is shown. Tab at ×1/2 also takes this path,
    // with four passes.
    if (Cadence % passes != passes - 1) show = EPassShow::Skipped;
    Cadence++;
  }
  const bool normal = CurrentSpeed == Normal && !Hurried;
  Window.SetPass(show, Pausing || !normal);
  // Skipped passes do not count, so the controls stay up as long at high speed as at normal speed.
  if (show == EPassShow::Shown && ControlsLeft > 0) ControlsLeft--;
  return ENext::Play;
}

bool CReplayTheatre::ReplayKeys(std::uint8_t& keys) const {
  if (TakenOver()) return false;
  keys = Player.Keys();
  return true;
}

void CReplayTheatre::ShowControls() { ControlsLeft = ControlsPasses; }

void CReplayTheatre::TakeControls() {
  Hurried = Window.IsKeyDown(VK_TAB);
  if (Controls == nullptr) return;
  // Escape in its place stops whatever PAUSE is bound to; the PAUSE key or
  // pad button stops too. Both are latched, so a tap between passes counts.
  if (Window.WindowKeyDown(VK_VIEWER_ESCAPE) || Window.WindowKeyDown(VK_ESCAPE)) {
    StopAsked = true;
    return;
  }
  Controls->TakePresses(Presses);
  // Shift as it was when the key went down: a press read after a long seek
  // finds it let go long since.
  const bool shiftNow = Controls->IsScancodeDown(SCANCODE_LEFT_SHIFT) ||
                        Controls->IsScancodeDown(SCANCODE_RIGHT_SHIFT);
  for (const SPress& press : Presses) {
    if (press.Pad) continue;
    const int seek = press.Shifted || shiftNow ? LongSeekSeconds : ShortSeekSeconds;
    std::string why;
    bool done = true;
    switch (press.Code) {
      case SCANCODE_ESCAPE:
        StopAsked = true;
        return;
      case SCANCODE_SPACE:
        SetPaused(!Pausing);
        break;
      case SCANCODE_PERIOD:
        StepForward();
        break;
      case SCANCODE_COMMA:
        // With 100 passes played, pass 99 is on screen. Seeking to 99 replays passes 0 to 98 and,
        // still paused, leaves pass 98 on screen.
        if (Pausing && Heading() > 0) done = Seek(Heading() - 1, why);
        break;
      case SCANCODE_UP:
        SetSpeed(CurrentSpeed + 1);
        break;
      case SCANCODE_DOWN:
        SetSpeed(CurrentSpeed - 1);
        break;
      case SCANCODE_LEFT:
        SeekBy(-seek);
        break;
      case SCANCODE_RIGHT:
        SeekBy(seek);
        break;
      case SCANCODE_HOME:
        done = Seek(0, why);
        break;
      case SCANCODE_PAGE_UP:
        SeekMark(false);
        break;
      case SCANCODE_PAGE_DOWN:
        SeekMark(true);
        break;
      case SCANCODE_Z:
        done = TakeOver(why);
        break;
      case SCANCODE_I:
        InputPlace = InputPlace == EInputPlace::Panel ? EInputPlace::Field : EInputPlace::Panel;
        break;
      // Nothing to do here: leaving the switch is enough to bring the controls up.
      case SCANCODE_H:
        break;
      default:
        // Any other key leaves the note and the controls as they are.
        continue;
    }
    Note = done ? "" : why;
    ShowControls();
  }
}

// A seek still pending counts as the present place, so two presses of Right taken together go ten
// seconds on, not five.
std::uint32_t CReplayTheatre::Heading() const { return Sought.value_or(Player.Passes()); }

void CReplayTheatre::SeekBy(int seconds) {
  // Signed and 64 bits wide, so going back from near the start gives a negative number that is
  // clamped to 0 and does not wrap round.
  const std::int64_t to = static_cast<std::int64_t>(Heading()) +
                          std::int64_t{seconds} * 1000 / CTheatreBackend::PassMilliseconds;
  const std::int64_t last = static_cast<std::int64_t>(Replay.Passes) - 1;
  std::string why;
  Seek(static_cast<std::uint32_t>(std::clamp<std::int64_t>(to, 0, last)), why);
}

std::uint32_t CReplayTheatre::SeekPoint(const SMark& mark) {
  return mark.Pass > MarkLeadPasses ? mark.Pass - MarkLeadPasses : 0;
}

// The marks are in order of pass, so the first seek point after the present place is the nearest
// one ahead, while going back the last match is the nearest behind. Having just arrived at a
// mark's point, PageDown goes on, because the comparison is strict. With no match nothing happens.
void CReplayTheatre::SeekMark(bool next) {
  const std::uint32_t now = Heading();
  std::optional<std::uint32_t> to;
  for (const SMark& mark : TimelineMarks) {
    const std::uint32_t point = SeekPoint(mark);
    if (next && point > now) {
      to = point;
      break;
    }
    if (!next && point + MarkLeadPasses < now) to = point;
  }
  std::string why;
  if (to) Seek(*to, why);
}

void CReplayTheatre::Started() {
  Player.Started();
  HoldingThisPass = false;
  Cadence = 0;
  // Only a reading run collects marks; the restarts made by seeks keep those already found.
  if (Phase == EPhase::Reading) TimelineMarks.clear();
}

void CReplayTheatre::BeforeKeys() {
  // A held pass shows the game as the last pass that moved left it.
  const std::uint32_t pass = Player.Passes();
  // With 100 passes played, a held pass is drawn as 99 and a moving one as 100.
  DrawnPass = HoldingThisPass && pass > 0 ? pass - 1 : pass;
  if (HoldingThisPass) {
    std::copy(std::begin(KeyState), std::end(KeyState), std::begin(KeysHeld));
  } else {
    Player.BeforeKeys();
  }
  // The frame counter only scrolls the starfield, which a held pass shows
  // still with the game.
  if (!TakenOver()) FrameNumber = static_cast<std::int32_t>(DrawnPass);
}

bool CReplayTheatre::MovesGame() {
  if (HoldingThisPass) {
    // The keys were read for nothing: the pass that moves next reads them as
    // the replay's next pass would have.
    std::copy(std::begin(KeysHeld), std::end(KeysHeld), std::begin(KeyState));
    return false;
  }
  if (Phase == EPhase::Practice) PracticeKeys = KeysDownNow();
  return true;
}

void CReplayTheatre::AfterMove() {
  Player.AfterMove();
  const CGameWatcher& watch = Player.Watcher();
  if (Phase == EPhase::Reading) {
    for (int kind = 0; kind < MarkCount; kind++) {
      if (watch.Marked(static_cast<EMark>(kind))) {
        // Player.AfterMove has already counted the pass, so the one that just moved is one less.
        TimelineMarks.push_back({Player.Passes() - 1, static_cast<EMark>(kind)});
      }
    }
  }
  if (Phase == EPhase::Practice) {
    // Appended before the end is looked at, so the pass that decided the game is in the saved
    // practice.
    Practice->AppendPass(PracticeKeys);
    if (watch.Ended()) KeepPractice();
  }
}

// Only for a viewer: shtsim's trace of a replay is the game's alone.
void CReplayTheatre::AfterDraw() {
  if (Controls != nullptr && Window.PassShow() == EPassShow::Shown) DrawOverlay();
}

void CReplayTheatre::Stopping() {
  Player.Stopping();
  // The player's Stopping comes first, so that the result is settled when it is copied. A practice
  // already kept is in PracticeOver and is not saved twice.
  if (Phase == EPhase::Practice && !Window.Restarting()) KeepPractice();
}

void CReplayTheatre::KeepPractice() {
  const SGameResult& result = Player.Result();
  Practice->Score = result.Score;
  Practice->Outcome = result.Outcome;
  Practice->Continues = result.Continues;
  // Set even when nothing gets saved below, so a practice is closed once only.
  Phase = EPhase::PracticeOver;
  // Left (a retry, a stop) before the player's first pass had moved: nothing
  // was played, and a replay needs a pass after its hand-over.
  if (Practice->Passes <= Practice->HandOverPass) return;
  // Saved off the frame's path; Run waits for it once the loop is over.
  if (Profile != nullptr) Profile->SaveGame(*Practice);
  if (KeepAlso) KeepAlso(*Practice);
}

void CReplayTheatre::DrawOverlay() const {
  if (TakenOver()) {
    DrawTextFormatted(FieldLeft, PracticeLabelY, Yellow, "%s",
                      SectionStart ? SectionStart->Label.c_str() : "PRACTICE");
    return;
  }
  DrawInputDisplay(Player.Keys(), InputPlace);
  if (Replay.Practice) {
    const bool played = Player.Passes() >= Replay.HandOverPass;
    DrawTextFormatted(FieldLeft, PracticeLabelY, Yellow, "PRACTICE: %s %s",
                      played ? "PLAYED FROM" : "THE REPLAY UNTIL",
                      GameTime(Replay.HandOverPass).c_str());
  }
  if (ControlsLeft > 0 || Pausing) DrawTimeline();
}

void CReplayTheatre::DrawTimeline() const {
  // At least 1, as `at` divides by it.
  const std::uint32_t length = std::max<std::uint32_t>(Replay.Passes, 1);
  const auto at = [length](std::uint32_t pass) {
    // Half way through a replay this gives 8 + 240 = 248. The product is 64 bits wide, and a pass
    // beyond the end is drawn at the end.
    return FieldLeft + static_cast<int>(std::uint64_t{std::min(pass, length)} * BarWidth / length);
  };
  const std::uint32_t now = DrawnPass;
  // Tab raises slower speeds to four passes a refresh but leaves ×8 alone, which then keeps its
  // own label.
  const bool hurried = Hurried && CurrentSpeed < Fourfold;
  DrawTextFormatted(FieldLeft, StatusY, White, "%s / %s  %s%s", GameTime(now).c_str(),
                    GameTime(Replay.Passes).c_str(),
                    hurried ? Speeds[Fourfold].Label : Speeds[CurrentSpeed].Label,
                    Pausing ? "  PAUSED" : "");
  if (!Note.empty())
    DrawTextFormatted(FieldLeft + BarWidth / 2, StatusY, Yellow, "%s", Note.c_str());

  const int played = at(now);
  // With `played` at 248, the pieces at 8 to 232 are white, 15 of the 30.
  for (int x = FieldLeft; x < FieldLeft + BarWidth; x += BarPiece) {
    DrawTextFormatted(x, BarY, x < played ? White : Grey, "━");
  }
  for (const SMark& mark : TimelineMarks) {
    // Half a piece to the left, so that the mark's middle stands over its pass.
    DrawTextFormatted(at(mark.Pass) - BarPiece / 2, BarY, MarkColours[static_cast<int>(mark.Kind)],
                      "▲");
  }
  DrawTextFormatted(played - BarPiece / 2, PlayheadY, White, "▼");
  DrawTextFormatted(FieldLeft, HelpY, White, "%s", Pausing ? PausedHelp : PlayingHelp);
}
