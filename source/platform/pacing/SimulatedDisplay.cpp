#include "SimulatedDisplay.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t Millisecond = 1'000'000;  // ns
constexpr std::int64_t Second = 1'000'000'000;   // ns
// The frame loop's pacing step holds each pass to this, on a millisecond clock.
constexpr std::int64_t LoopPassMs = 16;
// Presses are left out this near the start and the end: the first pass and
// the last refreshes.
constexpr std::int64_t PressMarginNs = Second;

double Percentile(std::vector<std::int64_t>& values, double q) {
  if (values.empty()) return 0;
  const auto at = static_cast<long>(q * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + at, values.end());
  return static_cast<double>(values[static_cast<std::size_t>(at)]) / Millisecond;
}

}  // namespace

std::int64_t CDurationSampler::Draw(std::mt19937_64& random) const {
  if (Samples.empty()) return 0;
  std::uniform_int_distribution<std::size_t> pick(0, Samples.size() - 1);
  return Samples[pick(random)];
}

CSimulatedDisplay::CSimulatedDisplay(const SDisplaySetup& setup,
                                     const CDurationSampler& wakeLateness, std::uint64_t seed)
    : Setup(setup), Lateness(wakeLateness), Generator(seed) {
  // The first blank comes at a moment of its own, not in step with the clock.
  std::uniform_int_distribution<std::int64_t> phase(0, Period() - 1);
  NextBlank = phase(Generator);
}

std::int64_t CSimulatedDisplay::Period() const { return std::llround(1e9 / Setup.RefreshHz); }

void CSimulatedDisplay::AdvanceTo(std::int64_t time) {
  // Every blank up to now shows the newest frame presented before it.
  while (NextBlank <= time) {
    BlankLog.push_back({NextBlank, static_cast<long>(PresentTimes.size()) - 1});
    NextBlank += Period();
  }
  Clock = std::max(Clock, time);
}

void CSimulatedDisplay::SleepUntil(std::int64_t time) {
  AdvanceTo(std::max(time, Clock) + Lateness.Draw(Generator));
}

void CSimulatedDisplay::Present() {
  PresentTimes.push_back(Clock);
  if (Vsync && Setup.Blocks) AdvanceTo(NextBlank + Lateness.Draw(Generator));
}

void CSimulatedDisplay::Change(const SDisplaySetup& setup) { Setup = setup; }

SPacingReport SimulatePacing(const SPacingRun& run, const CDurationSampler& work,
                             const CDurationSampler& wakeLateness) {
  CSimulatedDisplay display(run.Display, wakeLateness, run.Seed);
  CFramePacer pacer(display);
  pacer.Choose(run.Choice);
  const auto end = static_cast<std::int64_t>(run.Seconds * 1e9);
  const std::int64_t changeAt =
      run.ChangeAt >= 0 ? static_cast<std::int64_t>(run.ChangeAt * 1e9) : -1;
  bool changed = false;
  SPacingReport report;
  // When each pass read its keys; pass k is shown by present k + 1.
  std::vector<std::int64_t> keysRead;
  std::int64_t lastPaceMs = 0;
  std::size_t fixed = 0;
  std::vector<std::pair<long, std::int64_t>> overruns = run.FixedWork;
  std::sort(overruns.begin(), overruns.end());
  while (display.Now() < end) {
    if (!changed && changeAt >= 0 && display.Now() >= changeAt) {
      changed = true;
      display.Change(run.ChangeTo);
      pacer.DisplayChanged();
    }
    pacer.PresentFrame();
    if (report.SettledSeconds < 0 && !pacer.Measuring()) {
      report.SettledSeconds = static_cast<double>(display.Now()) / 1e9;
    }
    const long pass = static_cast<long>(keysRead.size());
    keysRead.push_back(display.Now());
    std::int64_t spent = work.Draw(display.Random());
    if (fixed < overruns.size() && overruns[fixed].first == pass) spent = overruns[fixed++].second;
    display.Spend(spent);
    // The loop's pacing step: 16 ms after the previous one ended, read in
    // whole milliseconds.
    const std::int64_t wait = LoopPassMs - (display.Now() / Millisecond - lastPaceMs);
    if (wait > 0) pacer.Sleep(static_cast<int>(wait));
    lastPaceMs = display.Now() / Millisecond;
  }
  pacer.PresentFrame();

  const std::vector<std::int64_t>& presents = display.Presents();
  const std::vector<CSimulatedDisplay::SBlank>& blanks = display.Blanks();
  report.Seconds = static_cast<double>(display.Now()) / 1e9;
  report.Passes = static_cast<long>(keysRead.size());
  report.PassesPerSecond = static_cast<double>(report.Passes) / report.Seconds;
  report.Missed = pacer.MissedRefreshes();
  report.ByDisplay = pacer.ByDisplay();
  report.MeasuredHz = pacer.MeasuredRefreshHz();

  // Refreshes each present was shown for, and the first blank that shows it
  // or a later one.
  std::vector<long> shownFor(presents.size(), 0);
  std::vector<std::int64_t> firstShown(presents.size() + 1, -1);
  for (const auto& blank : blanks) {
    if (blank.Present < 0) continue;
    const auto present = static_cast<std::size_t>(blank.Present);
    shownFor[present]++;
    if (firstShown[present] < 0) firstShown[present] = blank.Time;
  }
  for (std::size_t i = presents.size(); i-- > 0;) {
    if (firstShown[i] < 0) firstShown[i] = firstShown[i + 1];
  }
  const double period = 1e9 / run.Display.RefreshHz;
  const double meanPass = static_cast<double>(presents.back() - presents.front()) /
                          static_cast<double>(presents.size() - 1);
  report.UsualRefreshes = std::max(1, static_cast<int>(std::lround(meanPass / period)));
  // The first present shows no pass, and the last is not yet fully shown.
  for (std::size_t i = 1; i + 1 < presents.size(); i++) {
    if (shownFor[i] == 0) report.NeverShown++;
    if (shownFor[i] != report.UsualRefreshes) report.Judder++;
  }

  std::vector<std::int64_t> latencies;
  std::uniform_int_distribution<std::int64_t> moment(PressMarginNs, display.Now() - PressMarginNs);
  for (int i = 0; i < run.Presses; i++) {
    const std::int64_t press = moment(display.Random());
    const auto reader = std::lower_bound(keysRead.begin(), keysRead.end(), press);
    if (reader == keysRead.end()) continue;
    const std::size_t present = static_cast<std::size_t>(reader - keysRead.begin()) + 1;
    if (present >= presents.size() || firstShown[present] < 0) continue;
    latencies.push_back(firstShown[present] - press);
  }
  report.LatencyMedianMs = Percentile(latencies, 0.5);
  report.LatencyP99Ms = Percentile(latencies, 0.99);
  return report;
}
