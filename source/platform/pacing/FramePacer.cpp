#include "FramePacer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::int64_t Millisecond = 1'000'000;  // ns

// The work of this many passes (ten seconds) makes the estimate, from its
// 99th percentile, once there are enough of them.
constexpr std::size_t WorkWindow = 600;
constexpr std::size_t WorkSamplesNeeded = 60;
constexpr double WorkPercentile = 0.99;
// Added to the percentile: the present's own cost before the blank, the
// frame loop's pacing step counting whole milliseconds (it may hold the next
// present up to one later), and the rare pass beyond the percentile.
constexpr std::int64_t WorkMarginNs = 2 * Millisecond;
// Until the passes have been timed: as long as the first passes' work.
constexpr std::int64_t UntimedWorkNs = 6 * Millisecond;

// Presents timed to measure a display: half a second at 60 Hz.
constexpr std::size_t TrialPresents = 30;
// While the display is measured, presents are made half a refresh before a
// blank, and at least this long before the frame is due: one that waits for
// the blank then waits a fair part of that half.
constexpr std::int64_t TrialLeadNs = 6 * Millisecond;
// A present waited for the blank when it took at least this long, or an
// eighth of the refresh when that is shorter.
constexpr std::int64_t BlockedNs = 5 * Millisecond / 2;
// Returns this close to the grid of the refresh lie on it, or within an
// eighth of the refresh when that is closer.
constexpr std::int64_t GridToleranceNs = Millisecond / 2;
// The share of the trial's presents that must have blocked, and lie on the grid.
constexpr double TrialQuorum = 0.8;
// A reported refresh this far from a multiple of 60 Hz is not tried (59 Hz
// stands for 59.94); a measured one must be within 1 %.
constexpr double ReportedTolerance = 0.02;
constexpr double MeasuredTolerance = 0.01;
// Refresh rates believed from a display: outside them it doesn't know its own.
constexpr double LowestRefreshHz = 20;
constexpr double HighestRefreshHz = 500;
constexpr double AssumedRefreshHz = 60;
// Presents in a row off the display's grid before it is measured again.
constexpr int OffGridLimit = 15;
// A return later than the blank it follows moves the blank's estimate this
// fraction of the way: returns come late by the wake-up, never early.
constexpr std::int64_t BlankFollow = 8;
// A frame held for its last refresh is presented this fraction of a refresh into it.
constexpr std::int64_t HoldFraction = 4;

bool Believable(double hz) { return hz >= LowestRefreshHz && hz <= HighestRefreshHz; }

std::int64_t PeriodOf(double hz) { return std::llround(1e9 / hz); }

// The fewest refreshes that last at least a timer pass.
int RefreshesFor(std::int64_t period) {
  return static_cast<int>((CFramePacer::TimerPassNs + period - 1) / period);
}

std::int64_t RoundDiv(std::int64_t a, std::int64_t b) { return (a + b / 2) / b; }

}  // namespace

bool NearMultipleOf60(double hz, double tolerance) {
  for (int k = 1; k <= 4; k++) {
    if (std::abs(hz - 60.0 * k) <= tolerance * 60.0 * k) return true;
  }
  return false;
}

void CFramePacer::Choose(EPacing choice) {
  if (choice == Chosen) return;
  Chosen = choice;
  Pending = true;
}

std::int64_t CFramePacer::WorkEstimate() const {
  if (Mode == EMode::Trial) return (TrialLeadNs / PeriodNs) * PeriodNs + PeriodNs / 2;
  if (Work.size() < WorkSamplesNeeded) return UntimedWorkNs;
  return WorkPercentileNs + WorkMarginNs;
}

void CFramePacer::Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  const std::int64_t start = Device.Now();
  Device.SleepUntil(start + milliseconds * Millisecond);
  Slept += Device.Now() - start;
}

void CFramePacer::PresentFrame() {
  const std::int64_t entry = Device.Now();
  if (PassStarted) AddWorkSample(entry - PassStart - Slept);
  Slept = 0;
  if (Pending) Apply();
  // A pass of several refreshes that is ready early waits for its last
  // refresh, or its frame would be shown one refresh early.
  if (Mode != EMode::Timer && PassRefreshes > 1) {
    const std::int64_t lastRefresh = NextDue - PeriodNs + PeriodNs / HoldFraction;
    if (entry < lastRefresh) Device.SleepUntil(lastRefresh);
  }
  Device.Present();
  const std::int64_t back = Device.Now();
  switch (Mode) {
    case EMode::Timer:
      NextDue = entry + TimerPassNs;
      break;
    case EMode::Trial:
      TrialEntries.push_back(entry);
      TrialReturns.push_back(back);
      // As if it blocked: the trial tells whether it did.
      NextDue = back + PassRefreshes * PeriodNs;
      if (TrialReturns.size() >= TrialPresents) {
        EndTrial();
        if (Mode == EMode::Timer) NextDue = entry + TimerPassNs;
      }
      break;
    case EMode::Display:
      NextDue = FollowDisplay(back);
      break;
  }
  // 16 MS is the loop as it always ran: the keys are read at once. Never
  // wait past a whole pass: a pass that overran starts at once.
  const std::int64_t wake =
      Chosen == EPacing::Timer ? back : std::min(NextDue - WorkEstimate(), back + TimerPassNs);
  PassStarted = true;
  if (wake > back) {
    Device.SleepUntil(wake);
    // A late wake-up counts as the pass's work: the estimate covers it.
    PassStart = wake;
  } else {
    PassStart = back;
  }
}

void CFramePacer::Apply() {
  Pending = false;
  switch (Chosen) {
    case EPacing::Timer:
      UseTimer(false);
      break;
    case EPacing::Display:
      StartTrial();
      break;
    case EPacing::Auto: {
      const double reported = Device.ReportedRefreshHz();
      if (Believable(reported) && !NearMultipleOf60(reported, ReportedTolerance)) {
        UseTimer(false);
      } else {
        StartTrial();
      }
      break;
    }
  }
}

void CFramePacer::UseTimer(bool vsync) {
  Mode = EMode::Timer;
  Device.SetVsync(vsync);
}

void CFramePacer::StartTrial() {
  const double reported = Device.ReportedRefreshHz();
  Mode = EMode::Trial;
  PeriodNs = PeriodOf(Believable(reported) ? reported : AssumedRefreshHz);
  PassRefreshes = RefreshesFor(PeriodNs);
  TrialEntries.clear();
  TrialReturns.clear();
  Device.SetVsync(true);
}

void CFramePacer::EndTrial() {
  const std::size_t count = TrialReturns.size() - 1;
  const std::int64_t blockedNs = std::min(BlockedNs, PeriodNs / 8);
  const std::int64_t toleranceNs = std::min(GridToleranceNs, PeriodNs / 8);
  std::size_t blocked = 0;
  std::vector<std::int64_t> periods;
  for (std::size_t i = 1; i <= count; i++) {
    if (TrialReturns[i] - TrialEntries[i] >= blockedNs) blocked++;
    const std::int64_t interval = TrialReturns[i] - TrialReturns[i - 1];
    const std::int64_t n = std::max<std::int64_t>(1, RoundDiv(interval, PeriodNs));
    periods.push_back(interval / n);
  }
  std::nth_element(periods.begin(), periods.begin() + static_cast<long>(count / 2), periods.end());
  const std::int64_t median = std::max<std::int64_t>(1, periods[count / 2]);
  // The whole span over the refreshes it held: finer than any one interval.
  std::size_t onGrid = 0;
  std::int64_t total = 0;
  for (std::size_t i = 1; i <= count; i++) {
    const std::int64_t interval = TrialReturns[i] - TrialReturns[i - 1];
    const std::int64_t n = std::max<std::int64_t>(1, RoundDiv(interval, median));
    if (std::llabs(interval - n * median) <= toleranceNs) onGrid++;
    total += n;
  }
  const std::int64_t period =
      (TrialReturns.back() - TrialReturns.front()) / std::max<std::int64_t>(total, 1);
  const double quorum = TrialQuorum * static_cast<double>(count);
  const bool blocks =
      static_cast<double>(blocked) >= quorum && static_cast<double>(onGrid) >= quorum;
  MeasuredHz = blocks && period > 0 ? 1e9 / static_cast<double>(period) : 0;
  if (blocks && (Chosen == EPacing::Display || NearMultipleOf60(MeasuredHz, MeasuredTolerance))) {
    Mode = EMode::Display;
    PeriodNs = period;
    PassRefreshes = RefreshesFor(period);
    LastBlank = TrialReturns.back();
    OffGrid = 0;
    return;
  }
  // DISPLAY keeps vsync on where it doesn't block: the timer paces, and the
  // display does what it will.
  UseTimer(Chosen == EPacing::Display);
}

std::int64_t CFramePacer::FollowDisplay(std::int64_t back) {
  const std::int64_t refreshes = RoundDiv(back - LastBlank, PeriodNs);
  const std::int64_t blank = LastBlank + refreshes * PeriodNs;
  const std::int64_t late = back - blank;
  if (refreshes < 1 || std::llabs(late) > std::min(GridToleranceNs, PeriodNs / 8)) {
    // Not a return at a blank: the display stopped waiting, or changed.
    LastBlank = back;
    if (++OffGrid >= OffGridLimit) StartTrial();
  } else {
    OffGrid = 0;
    if (refreshes > PassRefreshes) Missed += refreshes - PassRefreshes;
    LastBlank = late < 0 ? back : blank + late / BlankFollow;
  }
  return LastBlank + PassRefreshes * PeriodNs;
}

void CFramePacer::AddWorkSample(std::int64_t work) {
  work = std::clamp<std::int64_t>(work, 0, TimerPassNs);
  if (Work.size() < WorkWindow) {
    Work.push_back(work);
  } else {
    Work[WorkNext] = work;
  }
  WorkNext = (WorkNext + 1) % WorkWindow;
  if (Work.size() < WorkSamplesNeeded) return;
  WorkSorted.assign(Work.begin(), Work.end());
  const auto at = static_cast<long>(WorkPercentile * static_cast<double>(WorkSorted.size() - 1));
  std::nth_element(WorkSorted.begin(), WorkSorted.begin() + at, WorkSorted.end());
  WorkPercentileNs = WorkSorted[at];
}
