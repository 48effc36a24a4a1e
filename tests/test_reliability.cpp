// The checks that long unattended runs rely on: the task-list consistency check,
// the random key source and shtsim's random mode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "HeadlessPlatform.h"
#include "Main.h"
#include "RandomInput.h"
#include "ShtGame.h"
#include "SimRun.h"
#include "Task.h"

namespace {

// The task-list tests make real tasks in a small list, break its links or its count by hand, and
// expect CheckTaskList to notice. This pointer tells CItem which list to use, so it must be set
// before an item is made and cleared before that list goes away. The remaining tests cover the
// random keys, first directly from CRandomInput and then through whole simulator runs, where a
// seed must give the same result each time.
CTaskList* Pool = nullptr;

// The smallest task that can live in a list. Its operator new is noexcept, so if AllocTask returns
// null the new expression yields null without running the constructor.
class CItem : public CMover {
 public:
  CItem() : CMover(Pool, 0, 0) {}
  static void* operator new(std::size_t size) noexcept { return AllocTask(size, Pool); }
  static void operator delete(void* slot) { ReleaseTask(slot, Pool); }
  bool Move() override { return true; }
  void Draw() override {}
};

// Copies the pointer's bytes into the slot, since a free slot holds no live task whose member
// could be assigned.
void SetFreeLink(void* slot, const void* next) { std::memcpy(slot, &next, sizeof next); }

struct SCorruption {
  const char* Name;
  // Breaks a list of 6 slots holding items[0..3], with slots 6 and 7 free.
  std::function<void(CTaskList&, CItem* (&)[4])> Break;
};

TEST(CheckTaskList, FindsEveryKindOfBrokenRingAndNamesTheList) {
  const SCorruption cases[] = {
      {"a Next whose Prev points elsewhere",
       [](CTaskList&, CItem*(&items)[4]) { items[2]->Prev = items[0]; }},
      {"an active link outside the block",
       [](CTaskList& list, CItem*(&items)[4]) {
         items[3]->Next = reinterpret_cast<CTask*>(&list);
       }},
      {"an active link into the middle of a slot",
       [](CTaskList&, CItem*(&items)[4]) {
         // Eight bytes into a slot is still inside the block, so a check of the block's bounds
         // alone would accept this link.
         items[1]->Next = reinterpret_cast<CTask*>(reinterpret_cast<char*>(items[2]) + 8);
       }},
      {"NumFreeTask one short", [](CTaskList& list, CItem*(&)[4]) { list.NumFreeTask--; }},
      {"NumFreeTask one over", [](CTaskList& list, CItem*(&)[4]) { list.NumFreeTask++; }},
      {"a live task released without being unlinked",
       [](CTaskList& list, CItem*(&items)[4]) { ReleaseTask(items[1], &list); }},
      {"a task unlinked but never released",
       [](CTaskList&, CItem*(&items)[4]) {
         // The neighbours now skip the item, but its slot was not given back, so it is in neither
         // ring.
         items[1]->Prev->Next = items[1]->Next;
         items[1]->Next->Prev = items[1]->Prev;
       }},
      {"a free ring that loops without its sentinel",
       [](CTaskList& list, CItem*(&)[4]) {
         // The first free slot now points to itself. A walk that simply waits for the sentinel
         // would not end, so the check has to limit its steps.
         CTask* first = list.FreeHead->Next;
         SetFreeLink(CTaskList::FreeLink(first), first);
       }},
      {"a free link outside the block",
       [](CTaskList& list, CItem*(&)[4]) { SetFreeLink(list.FreeHead->Next, &list); }},
  };
  for (const SCorruption& c : cases) {
    SCOPED_TRACE(c.Name);
    CTaskList list(sizeof(CItem), 6);
    Pool = &list;
    CItem* items[4];
    for (CItem*& item : items) item = new CItem();
    // The list must pass before it is broken, or the failure expected below would prove nothing.
    ASSERT_TRUE(CheckTaskList(list, "Items"));
    c.Break(list, items);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CheckTaskList(list, "Items"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("task list Items:"), std::string::npos);
    // The list ends with this round of the loop, so its address must not stay behind.
    Pool = nullptr;
  }
}

TEST(CheckTaskList, AcceptsEmptyFullAndChurnedLists) {
  CTaskList list(sizeof(CItem), 5);
  Pool = &list;
  EXPECT_TRUE(CheckTaskList(list, "Items"));
  CItem* items[5];
  for (CItem*& item : items) item = new CItem();
  EXPECT_TRUE(CheckTaskList(list, "Items"));
  // Two tasks out of five go and one comes back, leaving four live and one free in a list whose
  // slots have been reused.
  delete items[3];
  delete items[0];
  new CItem();
  EXPECT_TRUE(CheckTaskList(list, "Items"));
  ClearTaskList(&list);
  EXPECT_TRUE(CheckTaskList(list, "Items"));
  Pool = nullptr;
}

#if SHT_CHECK_POOLS
// Breaks EnemyList's count after a few passes of the real frame loop.
class CSaboteur final : public CHeadlessObserver {
 public:
  // Returning false at frame 10 ends the loop if the check misses the fault, so the test then
  // fails instead of hanging.
  bool BeginPass(int frame, CHeadlessPlatform&) override {
    if (frame == 5) Game->EnemyList->NumFreeTask--;
    return frame < 10;
  }
  void EndPass(int, const CHeadlessPlatform&) override {}
};

TEST(CheckTaskListDeathTest, CheckedFrameLoopStopsAtABrokenListAndNamesIt) {
  // The statement runs in a child process, so the broken list and the ended program do not touch
  // the other tests.
  EXPECT_DEATH(
      {
        CHeadlessPlatform platform;
        CSaboteur saboteur;
        platform.SetObserver(&saboteur);
        SetPlatformBackend(&platform);
        WinMain(nullptr, nullptr, nullptr, 0);
      },
      "task list EnemyList: NumFreeTask is 499 but the free ring holds 500");
}
#endif

TEST(RandomInput, SameSeedSameKeysAndEveryKeyIsPushedAndReleased) {
  CRandomInput a(42);
  CRandomInput b(42);
  CRandomInput other(43);
  int pushes[KEY_COUNT] = {};
  int differ = 0;
  CRandomInput::KeyMask previous = 0;
  for (int frame = 0; frame < 100000; frame++) {
    const CRandomInput::KeyMask keys = a.KeysAt(frame);
    ASSERT_EQ(keys, b.KeysAt(frame)) << frame;
    // Asking for the same frame twice must not advance the sequence.
    ASSERT_EQ(keys, a.KeysAt(frame)) << "asking again";
    // A bit at KEY_COUNT or above would stand for no key.
    ASSERT_EQ(keys >> KEY_COUNT, 0);
    if (keys != other.KeysAt(frame)) differ++;
    for (int key = 0; key < KEY_COUNT; key++) {
      // Counts a change from up to down, so more than 10 pushes also mean that the key was
      // released in between.
      if ((keys >> key & 1) != 0 && (previous >> key & 1) == 0) pushes[key]++;
    }
    previous = keys;
  }
  EXPECT_GT(differ, 10000);
  for (int key = 0; key < KEY_COUNT; key++) EXPECT_GT(pushes[key], 10) << key;
}

TEST(Shtsim, RandomInputPlaysOnAcrossQuitsAndTalliesTheScreens) {
  const SSimResult run = RunSim("--frames 6000 --random-input 3 --trace -");
  ASSERT_EQ(run.Status, 0) << run.Err;
  const auto lines = run.Lines();
  ASSERT_EQ(lines.size(), 6000u);
  // Frame numbers must run from 0 to 5999 without a gap, even where a game was quit and the run
  // went on.
  for (int i = 0; i < 6000; i++) ASSERT_EQ(lines[i]["frame"], i);
  EXPECT_NE(run.Err.find("--random-input 3 --frames 6000"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("seed 3: 6000 passes"), std::string::npos) << run.Err;

  const SSimResult again = RunSim("--frames 6000 --random-input 3 --trace -");
  EXPECT_EQ(again.Out, run.Out) << "a seed replays exactly";
}

TEST(Shtsim, RandomInputNeedsFramesAndExcludesAScript) {
  EXPECT_EQ(RunSim("--random-input 3").Status, 2);
  // The frames are given this time, so the script is what makes the command line refused.
  EXPECT_EQ(RunSim("--frames 10 --random-input 3", "1 Z\n").Status, 2);
}

}  // namespace
