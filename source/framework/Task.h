// Task lists: fixed pools of game objects kept in rings in creation order.
#pragma once

#include <cstddef>
#include <memory>

class CTaskList;

// The base of every pooled object: its links in its list's active ring.
class CTask {
 public:
  explicit CTask(CTaskList* list);
  virtual ~CTask();
  CTask(const CTask&) = delete;
  CTask& operator=(const CTask&) = delete;

  // Families release into their own list; a bare task has nothing to release.
  static void operator delete(void*) {}

  CTask* Prev = nullptr;
  CTask* Next = nullptr;

 private:
  friend class CTaskList;
  CTask() = default;  // a sentinel: only its links are used
};

// A task with a position and a hit box; every game class is one.
class CMover : public CTask {
 public:
  CMover(CTaskList* list, float x, float y);

  // One frame of behaviour; false asks the walk to delete the object at once.
  virtual bool Move() = 0;
  // Draws the present state; never changes it.
  virtual void Draw() = 0;

  float X = 0;
  float Y = 0;
  float HitLeft = 0;
  float HitTop = 0;
  float HitRight = 0;
  float HitBottom = 0;
};

// A pool of MaxNumTask slots of MaxTaskSize bytes; never grows.
class CTaskList {
 public:
  CTaskList(int maxTaskSize, int maxNumTask);
  ~CTaskList();
  CTaskList(const CTaskList&) = delete;
  CTaskList& operator=(const CTaskList&) = delete;

  CTask* ActiveHead;  // sentinel: Next is the oldest live task, Prev the newest
  CTask* FreeHead;    // sentinel: Next is the slot the next allocation takes
  int MaxTaskSize;
  int MaxNumTask;
  int NumFreeTask;

  // The slot holding a task of this list, numbered from 2 as the block is laid out.
  int SlotIndex(const void* slot) const;
  const std::byte* Block() const { return Slots.get(); }
  // The free slot that follows a free slot (or FreeHead) in the free ring.
  static CTask* FreeLink(const void* slot);

 private:
  std::unique_ptr<std::byte[]> Slots;
};

// A zero-filled slot for an object of t bytes, or null when the list is full.
void* AllocTask(std::size_t t, CTaskList* task_list);
void ReleaseTask(void* slot, CTaskList* task_list);

void MoveTaskList(CTaskList* list);
void DrawTaskList(CTaskList* list);
void ClearTaskList(CTaskList* list);

// Deletes the task a walk stands on and leaves the walk on the one before it,
// so that advancing reaches the task that followed the deleted one.
void DeleteTaskInWalk(CTask*& current);

// Whether the list's active ring and free ring together hold exactly its task
// slots, NumFreeTask counts the free ring, and every live task's neighbours link
// back to it. On the first fault found, writes it to stderr under `name` and
// returns false. Reads only the list's own block, however corrupt the links.
bool CheckTaskList(const CTaskList& list, const char* name);

// Declares the class-specific allocation of a family base: its objects live in one list.
#define DECLARE_POOLED_FAMILY()                         \
  static void* operator new(std::size_t size) noexcept; \
  static void operator delete(void* slot);              \
  static void* operator new(std::size_t, void* where) noexcept { return where; }
