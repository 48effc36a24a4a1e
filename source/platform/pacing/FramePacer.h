// Frame pacing: whether a pass lasts a whole number of the display's refreshes
// (vsync) or the timer's 16 ms, and how late in the pass the keys are read.
//
// The frame loop presents, reads the keys, moves, draws and then waits in its
// pacing step until 16 ms have passed since the last one. PresentFrame may
// wait after presenting: it learns how long a pass takes and returns only
// that long before the next frame is due, so that the keys are read just in
// time and the pacing step finds its 16 ms nearly passed.
//
// By the display (AUTO on a 60, 120, 180 or 240 Hz display; always with
// DISPLAY), presents wait for the vertical blank and every pass is shown for
// the same number of refreshes. The refresh is measured by timing presents,
// whatever the display says of itself: where presents do not block, or the
// refresh is not a multiple of 60 Hz, AUTO falls back on the timer. The
// player's 16 MS is the loop as it always ran: the timer, keys read at once.
#pragma once

#include <cstdint>
#include <vector>

// What the player chose.
enum class EPacing { Auto, Display, Timer };

// What the pacer needs of the machine: a clock, a sleep, a present and the
// display's vsync. Times are nanoseconds on one monotonic clock.
class CPacingDevice {
 public:
  virtual ~CPacingDevice() = default;
  virtual std::int64_t Now() = 0;
  // Returns at `time` or later.
  virtual void SleepUntil(std::int64_t time) = 0;
  // Shows the frame drawn; with vsync on, a display may hold it until its vertical blank.
  virtual void Present() = 0;
  virtual void SetVsync(bool on) = 0;
  // The refresh rate the display says it has, in Hz; 0 or nonsense when it doesn't know.
  virtual double ReportedRefreshHz() = 0;
};

class CFramePacer {
 public:
  // The pass the frame loop's pacing step holds to.
  static constexpr std::int64_t TimerPassNs = 16'000'000;

  explicit CFramePacer(CPacingDevice& device) : Device(device) {}

  // Takes effect at the next present.
  void Choose(EPacing choice);
  EPacing Choice() const { return Chosen; }
  // The window moved to another display, or in or out of fullscreen: its
  // refresh is measured again from the next present.
  void DisplayChanged() { Pending = true; }

  // Presents the frame drawn, then waits until the next pass is due to read its keys.
  void PresentFrame();
  // The frame loop's pacing step.
  void Sleep(int milliseconds);

  // Passes wait for the display's vertical blank (not while it is being measured).
  bool ByDisplay() const { return Mode == EMode::Display; }
  // The display's refresh is being measured by timing presents.
  bool Measuring() const { return Mode == EMode::Trial; }
  // The refresh measured by the last measurement, in Hz; 0 before one.
  double MeasuredRefreshHz() const { return MeasuredHz; }
  // Refreshes each pass lasts when paced by the display.
  int RefreshesPerPass() const { return PassRefreshes; }
  // How long before the next frame is due PresentFrame returns.
  std::int64_t WorkEstimate() const;
  // When the frame now being made is due: its vertical blank, or the end of
  // its 16 ms.
  std::int64_t Due() const { return NextDue; }
  // Presents that came after the vertical blank they were due for.
  std::int64_t MissedRefreshes() const { return Missed; }

 private:
  enum class EMode { Timer, Trial, Display };

  void Apply();
  void StartTrial();
  void EndTrial();
  void UseTimer(bool vsync);
  void AddWorkSample(std::int64_t work);
  // When the next frame is due, from a present that waited for the display.
  std::int64_t FollowDisplay(std::int64_t back);

  CPacingDevice& Device;
  EPacing Chosen = EPacing::Auto;
  bool Pending = true;
  EMode Mode = EMode::Timer;

  // The refresh period in use or being tried, and the refreshes of a pass.
  std::int64_t PeriodNs = 0;
  int PassRefreshes = 1;
  double MeasuredHz = 0;
  // The last vertical blank seen, when paced by the display.
  std::int64_t LastBlank = 0;
  // Presents in a row that did not end at a vertical blank.
  int OffGrid = 0;
  std::int64_t Missed = 0;

  // The trial: when each present began and returned.
  std::vector<std::int64_t> TrialEntries;
  std::vector<std::int64_t> TrialReturns;

  // The pass in progress: when it began reading keys, and what the pacing step slept.
  bool PassStarted = false;
  std::int64_t PassStart = 0;
  std::int64_t Slept = 0;
  std::int64_t NextDue = 0;

  // The work of the last passes, oldest overwritten first, and its high percentile.
  std::vector<std::int64_t> Work;
  std::vector<std::int64_t> WorkSorted;  // kept, so that no pass allocates
  std::size_t WorkNext = 0;
  std::int64_t WorkPercentileNs = 0;
};

// Whether `hz` is within `tolerance` (a fraction) of 60, 120, 180 or 240 Hz.
bool NearMultipleOf60(double hz, double tolerance);
