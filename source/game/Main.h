// Program entry, the frame loop, the keyboard table and the frame-rate overlay.
#pragma once

#include <cstdint>

// The seven keys the game reads, as indices of KeyState.
enum : int { KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_Z, KEY_X, KEY_ESC, KEY_COUNT };
// A key's state in this frame relative to the previous one.
enum : std::int32_t { KEY_OFF = 0, KEY_PUSH = 1, KEY_HOLD = 2, KEY_PULL = 3 };

// What a program start sets up outside the game object. All of it is defined
// together in Main.cpp and set afresh by ResetProgramState, which every entry
// of WinMain calls first, so that a second run in one process starts exactly
// as a new process would.
extern std::int32_t KeyState[KEY_COUNT];
extern const int KeyCodes[KEY_COUNT];
// Frame-loop passes completed since start; wraps to negative after 2^31 passes.
extern std::int32_t FrameNumber;
// The clock reading that ended the previous pass's pacing.
extern std::int32_t LastFrameTime;
// GameRand's generator.
extern std::uint32_t GameRandState;

// Key states, the frame counter, the overlay's ring, the pacing clock and the
// random generator as at program start; no game object.
void ResetProgramState();

// Milliseconds from `earlier` to `later` on the platform's clock, which counts
// modulo 2^31: a wrap between the two readings is just another interval.
std::int32_t ClockInterval(std::int32_t earlier, std::int32_t later);

// The frame counter after `frame`: it wraps instead of overflowing.
std::int32_t NextFrameNumber(std::int32_t frame);

// Advances every key's state by one frame from the keyboard.
void UpdateKeyState();

// Records this frame's duration and shows the average frame rate.
void DrawFrameRate();

// Whether DrawFrameRate shows the rate; it records the durations either way.
// Shown at every program start.
void ShowFrameRate(bool shown);

// Holds the pass to at least 16 ms since the previous one ended.
void PaceFrame();

// What rides along with the frame loop without being part of the rules: a
// replay's recorder or player, the options screen, the high-score list. The
// loop calls it at fixed points of every pass; the default does nothing, and
// the loop is then exactly the game's own.
class CFrameHooks {
 public:
  virtual ~CFrameHooks() = default;
  // The game object and the first title exist; no pass has run.
  virtual void Started() {}
  // A pass begins: the keys are about to be read.
  virtual void BeforeKeys() {}
  // The keys are read. False holds the game still for this pass: it is drawn
  // but does not move.
  virtual bool MovesGame() { return true; }
  // The game has moved: the place to see what the pass changed.
  virtual void AfterMove() {}
  // The game has drawn itself; what is drawn here lies under the overlay.
  virtual void AfterDraw() {}
  // The loop has ended; the game object still exists.
  virtual void Stopping() {}
};

// Installs the hooks the next WinMain calls; null restores the default.
void SetFrameHooks(CFrameHooks* hooks);

// Runs the game on the installed platform backend from start-up to shutdown.
int WinMain(void* instance, void* previousInstance, char* commandLine, int showMode);
