// The two list assertions must report in every build, release included.
#undef NDEBUG
#include "Task.h"

#include <cassert>
#include <cstring>
#include <new>

namespace {
// A free slot holds no object: its link to the next free slot is kept in its
// first bytes, where a live task keeps its virtual-table pointer.
void SetFreeLink(void* slot, CTask* next) { std::memcpy(slot, &next, sizeof next); }
}  // namespace

CTask* CTaskList::FreeLink(const void* slot) {
  CTask* next;
  std::memcpy(&next, slot, sizeof next);
  return next;
}

// Links in just before the sentinel, which keeps the ring in creation order. The old tail is
// reached through head->Prev, so that link must be overwritten last.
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

// With maxNumTask 3 the block has five slots: 0 and 1 are the sentinels, and the free chain runs
// 2, 3, 4, FreeHead. With 0, FreeHead links to itself.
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
  for (int i = 2; i <= maxNumTask + 1; i++) SetFreeLink(slot(i), i <= maxNumTask ? slot(i + 1) : FreeHead);
}

// Frees the block without running the destructors of tasks still live.
CTaskList::~CTaskList() = default;

int CTaskList::SlotIndex(const void* slot) const {
  return static_cast<int>((static_cast<const std::byte*>(slot) - Slots.get()) / MaxTaskSize);
}

void* AllocTask(std::size_t t, CTaskList* task_list) {
  assert(t<=(size_t)task_list->MaxTaskSize);
  if (task_list->NumFreeTask <= 0) return nullptr;
  CTask* slot = task_list->FreeHead->Next;
  // Must be read before the memset below, which wipes the link.
  task_list->FreeHead->Next = CTaskList::FreeLink(slot);
  task_list->NumFreeTask -= 1;
  std::memset(static_cast<void*>(slot), 0, t);
  return slot;
}

// Pushes onto the front, so the last slot released is the next one allocated. The link overwrites
// the slot's first bytes, so the object there must already be destroyed.
void ReleaseTask(void* slot, CTaskList* task_list) {
  SetFreeLink(slot, task_list->FreeHead->Next);
  task_list->FreeHead->Next = static_cast<CTask*>(slot);
  task_list->NumFreeTask += 1;
  assert(task_list->NumFreeTask<=task_list->MaxNumTask);
}

void DeleteTaskInWalk(CTask*& current) {
  current = current->Prev;
  delete current->Next;
}

// Next is read only after Move returns, so tasks that Move appends to this list are visited in the
// same walk.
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
    // p is the sentinel on each turn; rereading its Next after the delete also takes in tasks that
    // a destructor appended or removed.
    CTask* p = t->Prev;
    delete p->Next;
    t = p->Next;
  }
}
