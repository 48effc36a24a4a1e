// A display to test the frame pacing against: a clock, and a vertical blank
// of any period at which it shows the newest frame presented. With vsync on,
// a present waits for the next blank, unless the display is one that never
// waits. Sleeps wake late by a drawn amount, and a pass's work takes a drawn
// time, both from measured samples.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "FramePacer.h"

// Durations in nanoseconds drawn at random from measured ones.
class CDurationSampler {
 public:
  explicit CDurationSampler(std::vector<std::int64_t> samples) : Samples(std::move(samples)) {}
  std::int64_t Draw(std::mt19937_64& random) const;

 private:
  std::vector<std::int64_t> Samples;
};

struct SDisplaySetup {
  double RefreshHz = 60;
  // What it says of itself: panels give 59.94 Hz as 59 or 60.
  double ReportedHz = 60;
  // Presents with vsync wait for the blank.
  bool Blocks = true;
};

class CSimulatedDisplay final : public CPacingDevice {
 public:
  CSimulatedDisplay(const SDisplaySetup& setup, const CDurationSampler& wakeLateness,
                    std::uint64_t seed);

  std::int64_t Now() override { return Clock; }
  void SleepUntil(std::int64_t time) override;
  void Present() override;
  void SetVsync(bool on) override { Vsync = on; }
  double ReportedRefreshHz() override { return Setup.ReportedHz; }

  // The pass's own work.
  void Spend(std::int64_t nanoseconds) { AdvanceTo(Clock + nanoseconds); }
  // Another display from the next blank on, as when the window moves.
  void Change(const SDisplaySetup& setup);
  bool VsyncOn() const { return Vsync; }

  // When each present was made, in order.
  const std::vector<std::int64_t>& Presents() const { return PresentTimes; }
  // Each blank so far, and the present it showed (-1 for none yet).
  struct SBlank {
    std::int64_t Time;
    long Present;
  };
  const std::vector<SBlank>& Blanks() const { return BlankLog; }
  std::mt19937_64& Random() { return Generator; }

 private:
  void AdvanceTo(std::int64_t time);
  std::int64_t Period() const;

  SDisplaySetup Setup;
  const CDurationSampler& Lateness;
  std::mt19937_64 Generator;
  std::int64_t Clock = 0;
  std::int64_t NextBlank = 0;
  bool Vsync = false;
  std::vector<std::int64_t> PresentTimes;
  std::vector<SBlank> BlankLog;
};

// What a run of the frame loop on a simulated display showed.
struct SPacingReport {
  double Seconds = 0;
  long Passes = 0;
  double PassesPerSecond = 0;
  // Refreshes a pass is shown for, on average rounded: 1 at 60 Hz, 2 at 120 Hz.
  int UsualRefreshes = 0;
  // Passes shown for another number of refreshes, none at all among them.
  long Judder = 0;
  long NeverShown = 0;
  // Presents in display pacing that came after the blank they were due for.
  std::int64_t Missed = 0;
  // From a key's press to the first refresh that shows the first pass that read it, ms.
  double LatencyMedianMs = 0;
  double LatencyP99Ms = 0;
  // When the measurement of the display ended, s from the start; and how it ended.
  double SettledSeconds = -1;
  bool ByDisplay = false;
  double MeasuredHz = 0;
};

struct SPacingRun {
  SDisplaySetup Display;
  EPacing Choice = EPacing::Auto;
  double Seconds = 600;
  // Keys pressed at random moments, for the latency.
  int Presses = 20000;
  std::uint64_t Seed = 1;
  // Passes (from 0) whose work is this instead of a drawn one: overruns.
  std::vector<std::pair<long, std::int64_t>> FixedWork;
  // The window moves to another display at this second (none when negative),
  // and the pacer is told, as the window's event tells it.
  double ChangeAt = -1;
  SDisplaySetup ChangeTo;
};

// Runs the frame loop's timing on the display: present (through the pacer),
// keys, work, and the pacing step on the millisecond clock, as the game's
// loop runs them.
SPacingReport SimulatePacing(const SPacingRun& run, const CDurationSampler& work,
                             const CDurationSampler& wakeLateness);
