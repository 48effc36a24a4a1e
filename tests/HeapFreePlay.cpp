// Play never touches the heap once the game has started: every object lives in
// a slot of its list, and the platform's record is reserved up front. The global
// operator new is replaced to count; this is a binary of its own so that the
// other tests keep the sanitizers' own checks of new against delete.
#include <execinfo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "HeadlessPlatform.h"
#include "InputScript.h"
#include "Main.h"
#include "RandomInput.h"

namespace {

bool Counting = false;
int Allocations = 0;
void* FirstAllocation[32];
int FirstAllocationDepth = 0;

void* Allocate(std::size_t size, bool throwing) {
  if (Counting && Allocations++ == 0) {
    Counting = false;  // backtrace must not count itself
    FirstAllocationDepth = backtrace(FirstAllocation, std::size(FirstAllocation));
    Counting = true;
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr && throwing) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, true); }
void* operator new[](std::size_t size) { return Allocate(size, true); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, false);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, false);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Passes of the title before counting starts; start-up itself may allocate.
constexpr int WarmUpPasses = 60;

// Plays through the real frame loop and counts from the end of the warm-up.
// A quit on the title starts the game again, uncounted until its warm-up is over.
class CCountingObserver final : public CHeadlessObserver {
 public:
  CCountingObserver(int passes, const CInputScript* script, CRandomInput* random)
      : Passes(passes), Script(script), Random(random) {}

  bool BeginPass(int frame, CHeadlessPlatform& platform) override {
    if (Done >= Passes) {
      Counting = false;
      return false;
    }
    const CInputScript::KeyMask keys =
        Random != nullptr ? Random->KeysAt(Done) : Script->KeysAt(Done);
    for (int i = 0; i < KEY_COUNT; i++) platform.SetKeyDown(KeyCodes[i], ((keys >> i) & 1) != 0);
    if (frame == WarmUpPasses) Counting = true;
    Done++;
    return true;
  }
  void EndPass(int, const CHeadlessPlatform&) override {}

  int Done = 0;

 private:
  int Passes;
  const CInputScript* Script;
  CRandomInput* Random;
};

struct SPlay {
  const char* Name;
  int Passes;
  const char* Script;  // null: random keys from Seed
  std::uint64_t Seed;
};

// Start, then Z in long holds: volleys, beams, the boss, the stage clear, the
// ending and the title again.
std::string WholeGameScript() {
  std::string script = "61 Z\n";
  for (int s = 120; s < 30000; s += 200) {
    script += std::to_string(s) + "-" + std::to_string(s + 196) + " Z\n";
  }
  return script;
}

TEST(HeapFreePlay, NoAllocationInThousandsOfPassesOfPlay) {
  const std::string whole = WholeGameScript();
  const SPlay plays[] = {
      {"whole game to the ending", 29000, whole.c_str(), 0},
      {"random keys, seed 1", 20000, nullptr, 1},
      {"random keys, seed 2", 20000, nullptr, 2},
  };
  backtrace(FirstAllocation, 1);  // loads the unwinder before anything is counted
  static int* volatile sink;
  Counting = true;
  sink = new int(1);
  Counting = false;
  delete sink;
  ASSERT_EQ(Allocations, 1) << "the count sees an allocation";
  for (const SPlay& play : plays) {
    SCOPED_TRACE(play.Name);
    CInputScript script;
    std::string error;
    if (play.Script != nullptr) {
      ASSERT_TRUE(script.Parse(std::string(play.Script), error)) << error;
    }
    CRandomInput random(play.Seed);
    CCountingObserver observer(play.Passes, &script, play.Script != nullptr ? nullptr : &random);
    Allocations = 0;
    while (observer.Done < play.Passes) {
      CHeadlessPlatform platform;
      platform.SetObserver(&observer);
      SetPlatformBackend(&platform);
      WinMain(nullptr, nullptr, nullptr, 0);
      Counting = false;
      SetPlatformBackend(nullptr);
    }
    EXPECT_EQ(Allocations, 0) << "the first allocation came from:";
    if (Allocations != 0) backtrace_symbols_fd(FirstAllocation, FirstAllocationDepth, 2);
  }
}

}  // namespace
