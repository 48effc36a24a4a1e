// A game object on the headless backend, stepped frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "HeadlessPlatform.h"
#include "Main.h"
#include "ShtGame.h"

// Fills a list with objects from `make` until only `leaveFree` slots remain.
template <class Make>
void Fill(CTaskList* list, int leaveFree, Make make) {
  while (list->NumFreeTask > leaveFree) make();
}

// Where an image was drawn, and which cell of its sheet.
struct SDraw {
  int X, Y, Cell;
};

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh game and backend, for tables of cases within one test.
  void Restart() {
    TearDown();
    Platform = CHeadlessPlatform();
    SetUp();
  }
  // The keys physically down from now on, by KEY_ index.
  void HoldKeys(std::initializer_list<int> keys);
  // One pass as the frame loop runs it, without the overlay and pacing:
  // keys, Move, Draw. The events recorded are the pass's own.
  void Frame();
  void Frames(int count) {
    for (int i = 0; i < count; i++) Frame();
  }

  // The tasks of a list, oldest first.
  static std::vector<CTask*> Tasks(const CTaskList* list);
  // The tasks of a list that are of class T (or derive from it), oldest first.
  template <class T>
  static std::vector<T*> All(const CTaskList* list) {
    std::vector<T*> found;
    for (CTask* t : Tasks(list)) {
      if (auto* o = dynamic_cast<T*>(t)) found.push_back(o);
    }
    return found;
  }
  template <class T>
  static T* First(const CTaskList* list) {
    auto found = All<T>(list);
    return found.empty() ? nullptr : found.front();
  }
  static int Count(const CTaskList* list) { return list->MaxNumTask - list->NumFreeTask; }

  // Where the last pass drew the image or sheet that `image` belongs to, in order.
  std::vector<SDraw> DrawsOf(int image) const;
  // Texts drawn in the last pass, in order.
  std::vector<std::string> Texts() const;
  // Paths of the sounds played and music started in the last pass.
  std::vector<std::string> Sounds() const;
  std::vector<std::string> Music() const;

  CHeadlessPlatform Platform;
};
