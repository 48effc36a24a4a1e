// The frame loop's clock: pacing and the overlay across the wrap of the
// platform's 31-bit millisecond clock and of the frame counter, and a fresh
// program state for every run.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Enemy.h"
#include "HeadlessPlatform.h"
#include "Main.h"

namespace {

constexpr std::int32_t ClockWrap = 0x7fffffff;  // the last reading before 0

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlatformBackend(&Platform);
    ResetProgramState();
  }
  void TearDown() override { SetPlatformBackend(nullptr); }

  // Lets `work` milliseconds pass, then paces; returns how long the pacing slept.
  int Pass(int work) {
    Platform.SetClock(static_cast<std::int32_t>(static_cast<std::uint32_t>(MillisecondClock()) +
                                                static_cast<std::uint32_t>(work)));
    const std::int32_t before = MillisecondClock();
    PaceFrame();
    EXPECT_EQ(LastFrameTime, MillisecondClock());
    return ClockInterval(before, MillisecondClock());
  }

  std::vector<std::string> OverlayTexts() const {
    std::vector<std::string> texts;
    for (const SPlatformEvent& e : Platform.Events()) {
      if (e.Op == SPlatformEvent::Text) texts.emplace_back(e.String);
    }
    return texts;
  }

  CHeadlessPlatform Platform;
};

TEST_F(FrameLoopTest, PacingWaitsUpToSixteenMillisecondsAcrossTheClockWrap) {
  // Each pass's work, starting 40 ms before the wrap: the wrap falls inside
  // short and long passes alike.
  struct {
    int Work;
    int Sleep;
  } passes[] = {{5, 11}, {0, 16},  {15, 1}, {16, 0}, {17, 0},      {3, 13}, {40, 0},
                {1, 15}, {100, 0}, {16, 0}, {2, 14}, {1000000, 0}, {12, 4}};
  Platform.SetClock(ClockWrap - 40);
  LastFrameTime = MillisecondClock();
  bool wrapped = false;
  for (const auto& p : passes) {
    const std::int32_t before = MillisecondClock();
    EXPECT_EQ(Pass(p.Work), p.Sleep) << "work " << p.Work << " ms from clock " << before;
    wrapped = wrapped || MillisecondClock() < before;
  }
  EXPECT_TRUE(wrapped);
}

TEST_F(FrameLoopTest, ClockIntervalsAreTakenModulo2To31) {
  EXPECT_EQ(ClockInterval(ClockWrap - 3, 12), 16);
  EXPECT_EQ(ClockInterval(ClockWrap, 0), 1);
  EXPECT_EQ(ClockInterval(0, 1000), 1000);
  EXPECT_EQ(ClockInterval(1000, 1000), 0);
}

TEST_F(FrameLoopTest, OverlayShowsSixteenMillisecondsAcrossBothWraps) {
  // The counter and the clock wrap within the same second of 16 ms passes.
  FrameNumber = INT_MAX - 70;
  Platform.SetClock(ClockWrap - 500);
  std::vector<std::string> shown;
  for (int pass = 0; pass < 400; pass++) {
    Platform.ClearEvents();
    DrawFrameRate();
    if (!OverlayTexts().empty() && pass > 130) shown = OverlayTexts();
    FrameNumber = NextFrameNumber(FrameNumber);
    Pass(0);
    ASSERT_EQ(shown.empty() || shown == std::vector<std::string>({"62.5FPS", "16ms"}), true)
        << "pass " << pass << ": " << (shown.empty() ? "" : shown[0] + " " + shown[1]);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"62.5FPS", "16ms"}));
  EXPECT_LT(FrameNumber, 0) << "the counter has wrapped";
  EXPECT_EQ(NextFrameNumber(INT_MAX), INT_MIN);
  EXPECT_EQ(NextFrameNumber(-1), 0);
}

TEST_F(FrameLoopTest, AHiddenOverlayKeepsTimingAndShowsTheRightRateAtOnce) {
  ShowFrameRate(false);
  for (int pass = 0; pass < 130; pass++) {
    Platform.ClearEvents();
    DrawFrameRate();
    EXPECT_TRUE(OverlayTexts().empty()) << pass;
    FrameNumber = NextFrameNumber(FrameNumber);
    Platform.SetClock(MillisecondClock() + (pass < 60 ? 40 : 20));
  }
  ShowFrameRate(true);
  Platform.ClearEvents();
  DrawFrameRate();
  EXPECT_EQ(OverlayTexts(), (std::vector<std::string>{"50.0FPS", "20ms"}));
  ShowFrameRate(false);
  ResetProgramState();
  for (int pass = 0; pass < 60; pass++) {
    Platform.ClearEvents();
    DrawFrameRate();
    FrameNumber = NextFrameNumber(FrameNumber);
    Platform.SetClock(MillisecondClock() + 16);
  }
  EXPECT_EQ(OverlayTexts().size(), 2u) << "every program start shows it";
}

TEST_F(FrameLoopTest, ResetProgramStateStartsEverythingAsANewProcess) {
  for (auto& state : KeyState) state = KEY_HOLD;
  FrameNumber = 12345;
  LastFrameTime = 777;
  GameRand();
  const int first = GameRand();
  ResetProgramState();
  for (int key = 0; key < KEY_COUNT; key++) EXPECT_EQ(KeyState[key], KEY_OFF) << key;
  EXPECT_EQ(FrameNumber, 0);
  EXPECT_EQ(LastFrameTime, 0);
  EXPECT_EQ(GameRand(), 41) << "the sequence starts again";
  EXPECT_NE(first, 41);
  // The overlay's average starts again too: nothing drawn in the first 59 passes.
  for (int pass = 0; pass < 59; pass++) {
    Platform.ClearEvents();
    DrawFrameRate();
    EXPECT_TRUE(OverlayTexts().empty()) << pass;
    FrameNumber = NextFrameNumber(FrameNumber);
  }
}

}  // namespace
