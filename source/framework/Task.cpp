// The two list assertions must report in every build, release included.
#undef NDEBUG
#include "Task.h"

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
// A free slot holds no object: its link to the next free slot is kept in its
// first bytes, where a live task keeps its virtual-table pointer.
void SetFreeLink(void* slot, CTask* next) {
  // NOLINTNEXTLINE(bugprone-sizeof-expression): the link is the pointer itself
  std::memcpy(slot, &next, sizeof(CTask*));
}
}  // namespace

CTask* CTaskList::FreeLink(const void* slot) {
  CTask* next;
  // NOLINTNEXTLINE(bugprone-sizeof-expression): the link is the pointer itself
  std::memcpy(&next, slot, sizeof(CTask*));
  return next;
}

CTask::CTask(CTaskList* list) {
  CTask* head = list->ActiveHead;
  Prev = head->Prev;
  Next = head;
  head->Prev->Next = this;
  head->Prev = this;
}

CTask::~CTask() {
  Prev->Next = Next;
  Next->Prev = Prev;
}

CMover::CMover(CTaskList* list, float x, float y) : CTask(list), X(x), Y(y) {}

CTaskList::CTaskList(int maxTaskSize, int maxNumTask)
    : MaxTaskSize(maxTaskSize),
      MaxNumTask(maxNumTask),
      NumFreeTask(maxNumTask),
      Slots(new std::byte[static_cast<std::size_t>(maxTaskSize) * (maxNumTask + 2)]()) {
  auto slot = [this](int i) {
    return reinterpret_cast<CTask*>(Slots.get() + static_cast<std::size_t>(MaxTaskSize) * i);
  };
  ActiveHead = new (slot(0)) CTask();
  ActiveHead->Prev = ActiveHead->Next = ActiveHead;
  FreeHead = new (slot(1)) CTask();
  FreeHead->Next = maxNumTask > 0 ? slot(2) : FreeHead;
  for (int i = 2; i <= maxNumTask + 1; i++)
    SetFreeLink(slot(i), i <= maxNumTask ? slot(i + 1) : FreeHead);
}

CTaskList::~CTaskList() = default;

int CTaskList::SlotIndex(const void* slot) const {
  return static_cast<int>((static_cast<const std::byte*>(slot) - Slots.get()) / MaxTaskSize);
}

void* AllocTask(std::size_t t, CTaskList* task_list) {
  // The assertion reports this expression as written.
  // clang-format off
  assert(t<=(size_t)task_list->MaxTaskSize);
  // clang-format on
  if (task_list->NumFreeTask <= 0) return nullptr;
  CTask* slot = task_list->FreeHead->Next;
  task_list->FreeHead->Next = CTaskList::FreeLink(slot);
  task_list->NumFreeTask -= 1;
  std::memset(static_cast<void*>(slot), 0, t);
  return slot;
}

void ReleaseTask(void* slot, CTaskList* task_list) {
  SetFreeLink(slot, task_list->FreeHead->Next);
  task_list->FreeHead->Next = static_cast<CTask*>(slot);
  task_list->NumFreeTask += 1;
  // clang-format off
  assert(task_list->NumFreeTask<=task_list->MaxNumTask);
  // clang-format on
}

void DeleteTaskInWalk(CTask*& current) {
  current = current->Prev;
  delete current->Next;
}

void MoveTaskList(CTaskList* list) {
  for (CTask* t = list->ActiveHead->Next; t != list->ActiveHead; t = t->Next) {
    if (!static_cast<CMover*>(t)->Move()) DeleteTaskInWalk(t);
  }
}

void DrawTaskList(CTaskList* list) {
  for (CTask* t = list->ActiveHead->Next; t != list->ActiveHead; t = t->Next) {
    static_cast<CMover*>(t)->Draw();
  }
}

void ClearTaskList(CTaskList* list) {
  for (CTask* t = list->ActiveHead->Next; t != list->ActiveHead;) {
    CTask* p = t->Prev;
    delete p->Next;
    t = p->Next;
  }
}

namespace {
// The task slot (2 to MaxNumTask + 1) that `p` points at the start of, or -1
// for anything else: a sentinel, a pointer into the middle of a slot or outside
// the block.
int TaskSlotAt(const CTaskList& list, const void* p) {
  const auto* bytes = static_cast<const std::byte*>(p);
  const std::byte* block = list.Block();
  const std::ptrdiff_t size = list.MaxTaskSize;
  if (bytes < block + 2 * size || bytes >= block + (list.MaxNumTask + 2) * size) return -1;
  if ((bytes - block) % size != 0) return -1;
  return static_cast<int>((bytes - block) / size);
}

// `slot` is where the fault shows, or -1 where it is the list as a whole.
bool ListFault(const char* name, const char* what, int slot = -1) {
  if (slot >= 0) {
    std::fprintf(stderr, "task list %s: %s at slot %d\n", name, what, slot);
  } else {
    std::fprintf(stderr, "task list %s: %s\n", name, what);
  }
  return false;
}
}  // namespace

// Links are followed one at a time and each is checked before it is used, so a
// wild pointer or a ring that never comes back is a fault, not a crash or a hang.
// Each ring's next step depends only on the slot it is on, so a ring that
// returns to its sentinel within MaxNumTask steps visits no slot twice; a slot
// on both rings would show its virtual-table pointer where the free ring
// expects a link. So two rings that stay in the block and add up to MaxNumTask
// hold every slot exactly once. A broken slot may hold no valid object, so the
// sanitizer's check of each object's dynamic type is off here: finding such a
// slot and naming its list is the point.
__attribute__((no_sanitize("vptr"))) bool CheckTaskList(const CTaskList& list, const char* name) {
  if (list.MaxNumTask < 0 || list.MaxTaskSize < static_cast<int>(sizeof(CTask))) {
    return ListFault(name, "bad slot size or count");
  }
  const std::byte* block = list.Block();
  if (static_cast<const void*>(list.ActiveHead) != block ||
      static_cast<const void*>(list.FreeHead) != block + list.MaxTaskSize) {
    return ListFault(name, "sentinels are not the block's first two slots");
  }
  if (list.NumFreeTask < 0 || list.NumFreeTask > list.MaxNumTask) {
    return ListFault(name, "NumFreeTask out of range");
  }

  int live = 0;
  const CTask* t = list.ActiveHead;
  for (;;) {
    const CTask* next = t->Next;
    if (next != list.ActiveHead && TaskSlotAt(list, next) < 0) {
      return ListFault(name, "active ring links outside the slots", list.SlotIndex(t));
    }
    if (next->Prev != t) {
      return ListFault(name, "a task's Next does not link back with Prev", list.SlotIndex(t));
    }
    if (next == list.ActiveHead) break;
    if (++live > list.MaxNumTask) return ListFault(name, "active ring does not close");
    t = next;
  }

  int freeSlots = 0;
  const void* slot = list.FreeHead->Next;
  while (slot != list.FreeHead) {
    const int index = TaskSlotAt(list, slot);
    if (index < 0) return ListFault(name, "free ring links outside the slots");
    if (++freeSlots > list.MaxNumTask) return ListFault(name, "free ring does not close", index);
    slot = CTaskList::FreeLink(slot);
  }

  if (freeSlots != list.NumFreeTask) {
    std::fprintf(stderr, "task list %s: NumFreeTask is %d but the free ring holds %d slots\n", name,
                 list.NumFreeTask, freeSlots);
    return false;
  }
  if (live + freeSlots != list.MaxNumTask) {
    std::fprintf(stderr, "task list %s: the rings hold %d live and %d free slots of %d\n", name,
                 live, freeSlots, list.MaxNumTask);
    return false;
  }
  return true;
}
