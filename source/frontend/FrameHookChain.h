// Several sets of frame hooks run as one, in the order given: the later ones
// draw over the earlier ones.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "Main.h"

class CFrameHookChain final : public CFrameHooks {
 public:
  CFrameHookChain(std::initializer_list<CFrameHooks*> hooks) : Hooks(hooks) {}
  explicit CFrameHookChain(std::vector<CFrameHooks*> hooks) : Hooks(std::move(hooks)) {}

  void Started() override;
  void BeforeKeys() override;
  // Every link sees the pass; the game moves only if none holds it still.
  bool MovesGame() override;
  void AfterMove() override;
  void AfterDraw() override;
  void Stopping() override;

 private:
  std::vector<CFrameHooks*> Hooks;
};
