// Frame pacing on simulated displays: the pacer the SDL backend uses, driven
// by a clock and a vertical blank of a chosen period, with the frame loop's
// own order of present, keys, work and pacing step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FramePacer.h"
#include "SimulatedDisplay.h"

namespace {

constexpr std::int64_t Microsecond = 1000;  // ns
constexpr std::int64_t Millisecond = 1000 * Microsecond;

// A pass's work as it is measured in play: mostly half a millisecond, now and
// then twice that.
CDurationSampler PlayWork() {
  std::vector<std::int64_t> samples;
  for (int i = 0; i < 100; i++) samples.push_back(400 * Microsecond + i * 6 * Microsecond);
  return CDurationSampler(samples);
}

// Sleeps and blocked presents wake up to a fifth of a millisecond late.
CDurationSampler WakeLateness() {
  return CDurationSampler(
      {20 * Microsecond, 50 * Microsecond, 80 * Microsecond, 200 * Microsecond});
}

SPacingReport Simulate(SPacingRun run) {
  if (run.Seconds == 600) run.Seconds = 60;
  return SimulatePacing(run, PlayWork(), WakeLateness());
}

SDisplaySetup Display(double hz, double reported, bool blocks = true) {
  return SDisplaySetup{hz, reported, blocks};
}

struct SExactCase {
  const char* Name;
  SDisplaySetup Setup;
  int Refreshes;
};

TEST(Pacing, EveryPassIsShownForTheSameRefreshesWhereTheDisplayAllows) {
  const SExactCase cases[] = {
      {"60 Hz", Display(60, 60), 1},
      {"59.94 Hz reported as 59", Display(59.94, 59), 1},
      {"120 Hz", Display(120, 120), 2},
      {"240 Hz", Display(240, 240), 4},
      {"60 Hz that reports nothing", Display(60, 0), 1},
      {"60 Hz that reports nonsense", Display(60, 100000), 1},
  };
  for (const SExactCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SPacingRun run;
    run.Display = c.Setup;
    const SPacingReport report = Simulate(run);
    EXPECT_TRUE(report.ByDisplay);
    EXPECT_EQ(report.UsualRefreshes, c.Refreshes);
    EXPECT_EQ(report.Judder, 0);
    EXPECT_EQ(report.Missed, 0);
    EXPECT_NEAR(report.MeasuredHz, c.Setup.RefreshHz, c.Setup.RefreshHz * 0.001);
    EXPECT_NEAR(report.PassesPerSecond, c.Setup.RefreshHz / c.Refreshes, 0.1);
    EXPECT_LT(report.SettledSeconds, 1.0);
  }
}

TEST(Pacing, OtherDisplaysKeepTheTimersPassRate) {
  const std::pair<const char*, SDisplaySetup> cases[] = {
      {"75 Hz", Display(75, 75)},
      {"144 Hz", Display(144, 144)},
      {"165 Hz", Display(165, 165)},
      // Never tried by what it says, so never dragged to 37.5 passes a second.
      {"75 Hz that says 60", Display(75, 60)},
      {"presents never wait", Display(60, 60, false)},
  };
  for (const auto& [name, setup] : cases) {
    SCOPED_TRACE(name);
    SPacingRun run;
    run.Display = setup;
    const SPacingReport report = Simulate(run);
    EXPECT_FALSE(report.ByDisplay);
    EXPECT_LT(report.SettledSeconds, 1.0);
    EXPECT_NEAR(report.PassesPerSecond, 62.5, 62.5 * 0.02);
    EXPECT_LE(report.PassesPerSecond, 62.5);
  }
}

TEST(Pacing, ThePlayersChoiceHolds) {
  SPacingRun run;
  run.Display = Display(75, 75);
  run.Choice = EPacing::Display;
  SPacingReport report = Simulate(run);
  EXPECT_TRUE(report.ByDisplay) << "DISPLAY paces by a 75 Hz display too";
  EXPECT_EQ(report.UsualRefreshes, 2);
  EXPECT_NEAR(report.PassesPerSecond, 37.5, 0.1);

  run.Display = Display(60, 60);
  run.Choice = EPacing::Timer;
  report = Simulate(run);
  EXPECT_FALSE(report.ByDisplay);
  EXPECT_LT(report.SettledSeconds, 0.02) << "16 MS never measures the display";
  EXPECT_NEAR(report.PassesPerSecond, 62.5, 62.5 * 0.02);
}

TEST(Pacing, KeysAreReadAsLateAsTheDisplayAllows) {
  SPacingRun run;
  run.Display = Display(60, 60);
  const SPacingReport byDisplay = Simulate(run);
  EXPECT_LE(byDisplay.LatencyMedianMs, 12.0);
  EXPECT_LE(byDisplay.LatencyP99Ms, 20.0);

  // The 16 ms loop of old reads the keys a whole pass before it presents.
  run.Choice = EPacing::Timer;
  const SPacingReport timer = Simulate(run);
  EXPECT_GE(timer.LatencyMedianMs, byDisplay.LatencyMedianMs + 8.0);
}

TEST(Pacing, AnOverrunIsShownOneRefreshLateAndEveryPassStillShown) {
  SPacingRun run;
  run.Display = Display(60, 60);
  // One pass of 25 ms, one of 40 ms, long after the display is measured.
  run.FixedWork = {{1000, 25 * Millisecond}, {2000, 40 * Millisecond}};
  const SPacingReport report = Simulate(run);
  EXPECT_TRUE(report.ByDisplay);
  EXPECT_EQ(report.NeverShown, 0) << "no present is dropped to catch up";
  // Begun a little before a blank, 25 ms of work ends after the second blank
  // that follows, 40 ms after the third.
  EXPECT_EQ(report.Missed, 2 + 3);
  // The frame before each overrun stays up for the refreshes it missed, and
  // nothing else changes.
  EXPECT_EQ(report.Judder, 2);
}

TEST(Pacing, TheDisplayIsMeasuredAgainWhenItChanges) {
  SPacingRun run;
  run.Display = Display(60, 60);
  run.ChangeAt = 10;
  run.ChangeTo = Display(75, 75);
  SPacingReport report = Simulate(run);
  EXPECT_FALSE(report.ByDisplay);
  EXPECT_NEAR(report.PassesPerSecond, (600 + 50 * 62.5) / 60, 1.0);

  run.ChangeTo = Display(120, 120);
  report = Simulate(run);
  EXPECT_TRUE(report.ByDisplay);
  EXPECT_NEAR(report.MeasuredHz, 120, 0.1);

  // A display that stops waiting for its blank without saying so.
  run.ChangeTo = Display(60, 60, false);
  report = Simulate(run);
  EXPECT_FALSE(report.ByDisplay);
}

// A device whose clock only its sleeps and the test move.
class CManualDevice final : public CPacingDevice {
 public:
  std::int64_t Now() override { return Clock; }
  void SleepUntil(std::int64_t time) override { Clock = std::max(Clock, time); }
  void Present() override { Presents++; }
  void SetVsync(bool on) override { Vsync = on; }
  double ReportedRefreshHz() override { return 75; }

  std::int64_t Clock = 0;
  int Presents = 0;
  bool Vsync = true;
};

TEST(Pacing, TimerPacingWakesAPassBeforeTheNext16Ms) {
  CManualDevice device;
  CFramePacer pacer(device);  // AUTO, on a 75 Hz display: the timer
  for (int pass = 0; pass < 200; pass++) {
    const std::int64_t entry = device.Clock;
    pacer.PresentFrame();
    ASSERT_EQ(pacer.Due(), entry + CFramePacer::TimerPassNs);
    ASSERT_EQ(device.Clock, pacer.Due() - pacer.WorkEstimate()) << "pass " << pass;
    device.Clock += Millisecond;  // the pass's work
    pacer.Sleep(static_cast<int>((pacer.Due() - device.Clock) / Millisecond));
    device.Clock = pacer.Due();
  }
  EXPECT_FALSE(device.Vsync);
  EXPECT_EQ(device.Presents, 200);
  // Learnt from passes of a millisecond or two, and the margin.
  EXPECT_GE(pacer.WorkEstimate(), 3 * Millisecond);
  EXPECT_LE(pacer.WorkEstimate(), 4 * Millisecond);

  // 16 MS: the keys are read as soon as the frame is presented.
  pacer.Choose(EPacing::Timer);
  const std::int64_t before = device.Clock;
  pacer.PresentFrame();
  EXPECT_EQ(device.Clock, before);
}

}  // namespace
