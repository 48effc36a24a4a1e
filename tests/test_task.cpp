// The pool and ring rules every list of the game relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Task.h"

namespace {

// Checks the slot pool and the ring of active tasks through CProbe, a task that logs its visits.
// CProbe's operator new, operator delete and constructor find their list through Pool, so the
// fixture must set Pool before a probe is made and clear the list before resetting it. Move logs
// the id and Draw its negative into the vector behind Visits, so Seen shows both the kind and the
// order of the visits. The list has four slots, few enough for a test to fill.
CTaskList* Pool = nullptr;
std::vector<int>* Visits = nullptr;

// A task whose Move runs a test's script for it.
class CProbe : public CMover {
 public:
  explicit CProbe(int id) : CMover(Pool, static_cast<float>(id), 0), Id(id) {}
  // Being noexcept, it may return null, and the new expression then skips the constructor and
  // yields null. That is how `new CProbe` reports a full list.
  static void* operator new(std::size_t size) noexcept { return AllocTask(size, Pool); }
  static void operator delete(void* slot) { ReleaseTask(slot, Pool); }
  bool Move() override {
    if (Visits != nullptr) Visits->push_back(Id);
    // False tells the walk to delete this task; a probe without a script stays.
    return OnMove ? OnMove(*this) : true;
  }
  void Draw() override {
    if (Visits != nullptr) Visits->push_back(-Id);
  }

  int Id;
  std::function<bool(CProbe&)> OnMove;
};

class TaskListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    List = std::make_unique<CTaskList>(static_cast<int>(sizeof(CProbe)), 4);
    Pool = List.get();
    Visits = &Seen;
  }
  void TearDown() override {
    // Must come before Pool is reset, because deleting a probe hands its slot back through Pool.
    ClearTaskList(List.get());
    Pool = nullptr;
    Visits = nullptr;
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    // The head is a sentinel and no CProbe, so the walk starts after it and stops on reaching it
    // again, before the cast. An empty ring gives no ids.
    for (CTask* t = List->ActiveHead->Next; t != List->ActiveHead; t = t->Next) {
      ids.push_back(static_cast<CProbe*>(t)->Id);
    }
    return ids;
  }

  std::unique_ptr<CTaskList> List;
  std::vector<int> Seen;
};

TEST_F(TaskListTest, EmptyListHasSelfLinkedSentinelAndEveryWalkDoesNothing) {
  EXPECT_EQ(List->ActiveHead->Next, List->ActiveHead);
  EXPECT_EQ(List->ActiveHead->Prev, List->ActiveHead);
  MoveTaskList(List.get());
  DrawTaskList(List.get());
  ClearTaskList(List.get());
  EXPECT_TRUE(Seen.empty());
  EXPECT_EQ(List->NumFreeTask, 4);
}

TEST_F(TaskListTest, AllocationTakesSlotsInOrderAndZeroFillsThem) {
  // Dirty the first slot past its free-ring link so that zero-filling shows.
  std::byte* block = const_cast<std::byte*>(List->Block());
  const std::size_t link = sizeof(void*);
  // The first slot handed out has index 2, hence the offset. Its leading pointer is spared because
  // the allocator still needs that link to find the next free slot.
  std::memset(block + 2 * List->MaxTaskSize + link, 0xab, List->MaxTaskSize - link);
  void* first = AllocTask(2 * link, List.get());
  void* second = AllocTask(2 * link, List.get());
  EXPECT_EQ(List->SlotIndex(first), 2);
  EXPECT_EQ(List->SlotIndex(second), 3);
  const auto* bytes = static_cast<unsigned char*>(first);
  // With 8-byte pointers the request is 16 bytes: bytes 0 to 15 must be zero, and byte 16 keeps
  // its 0xab although it lies in the same slot.
  for (std::size_t i = 0; i < 2 * link; i++) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[2 * link], 0xab) << "only the class's bytes are cleared";
  EXPECT_EQ(List->NumFreeTask, 2);
  ReleaseTask(second, List.get());
  ReleaseTask(first, List.get());
}

TEST_F(TaskListTest, FullListYieldsNullAndTheLastFreedSlotIsTakenFirst) {
  CProbe* probes[4];
  for (int i = 0; i < 4; i++) probes[i] = new CProbe(i);
  EXPECT_EQ(new CProbe(99), nullptr);
  EXPECT_EQ(List->NumFreeTask, 0);
  EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2, 3}));

  const int freed = List->SlotIndex(probes[1]);
  // Free slots come back like a stack: the slot of id 1 is released, then that of id 3, so id 7
  // gets the latter and id 8 the former.
  delete probes[1];
  delete probes[3];
  CProbe* again = new CProbe(7);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(List->SlotIndex(again), List->SlotIndex(probes[3])) << "most recently freed first";
  CProbe* next = new CProbe(8);
  EXPECT_EQ(List->SlotIndex(next), freed);
  EXPECT_EQ(Ids(), (std::vector<int>{0, 2, 7, 8})) << "the ring keeps creation order";
}

TEST_F(TaskListTest, TaskMadeDuringWalkIsMovedInTheSameWalk) {
  auto* a = new CProbe(1);
  new CProbe(2);
  a->OnMove = [](CProbe& self) {
    self.OnMove = nullptr;
    // The new probe joins the ring behind 2, where the walk has yet to come, so it is moved in
    // this walk too.
    new CProbe(3);
    return true;
  };
  MoveTaskList(List.get());
  EXPECT_EQ(Seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(TaskListTest, DeletedTaskIsRemovedAtOnceAndTheWalkGoesOnWithItsSuccessor) {
  new CProbe(1);
  auto* b = new CProbe(2);
  new CProbe(3);
  b->OnMove = [](CProbe&) { return false; };
  MoveTaskList(List.get());
  EXPECT_EQ(Seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
  EXPECT_EQ(List->NumFreeTask, 2);
}

TEST_F(TaskListTest, OldestAndNewestCanDeleteThemselvesAndReplaceThemselves) {
  auto* first = new CProbe(1);
  auto* last = new CProbe(2);
  first->OnMove = [](CProbe&) { return false; };
  // A state change: the task builds its successor and ends.
  last->OnMove = [](CProbe&) {
    // The successor needs a free slot of its own, since the old task keeps its slot until the walk
    // sees the false.
    new CProbe(5);
    return false;
  };
  MoveTaskList(List.get());
  EXPECT_EQ(Seen, (std::vector<int>{1, 2, 5}));
  EXPECT_EQ(Ids(), (std::vector<int>{5}));
}

TEST_F(TaskListTest, DrawVisitsOldestFirstAndClearDeletesEverything) {
  for (int i = 1; i <= 3; i++) new CProbe(i);
  DrawTaskList(List.get());
  EXPECT_EQ(Seen, (std::vector<int>{-1, -2, -3}));
  ClearTaskList(List.get());
  EXPECT_TRUE(Ids().empty());
  EXPECT_EQ(List->NumFreeTask, 4);
  EXPECT_NE(new CProbe(9), nullptr) << "a cleared list is usable again";
}

TEST_F(TaskListTest, DeleteTaskInWalkLeavesTheWalkOnThePreviousTask) {
  new CProbe(1);
  auto* b = new CProbe(2);
  new CProbe(3);
  CTask* t = b;
  // The call changes `t` itself, stepping it back to the task before the deleted one. A loop's
  // usual step to Next then lands on 3 and skips nothing.
  DeleteTaskInWalk(t);
  EXPECT_EQ(static_cast<CProbe*>(t)->Id, 1);
  EXPECT_EQ(static_cast<CProbe*>(t->Next)->Id, 3);
}

using TaskListDeathTest = TaskListTest;

// EXPECT_DEATH runs its statement in a child process, so the failed calls leave this process's
// list as it was. The patterns match the assertion's text, so the test needs a build with asserts
// enabled.
TEST_F(TaskListDeathTest, OversizedClassAndDoubleReleaseAssert) {
  EXPECT_DEATH(AllocTask(List->MaxTaskSize + 1, List.get()),
               "t<=\\(size_t\\)task_list->MaxTaskSize");
  void* slot = AllocTask(8, List.get());
  ReleaseTask(slot, List.get());
  // The first release brought the count back to 4 of 4; a second would make it 5.
  EXPECT_DEATH(ReleaseTask(slot, List.get()), "task_list->NumFreeTask<=task_list->MaxNumTask");
}

}  // namespace
