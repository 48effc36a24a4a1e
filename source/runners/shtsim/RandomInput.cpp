#include "RandomInput.h"

namespace {
// Chosen so that a soak reaches every screen: the ship wanders and dies,
// Z is held long enough for volleys and beams and tapped often enough to
// start games and take most continues, X hurries some countdowns, and Escape
// pauses now and then for a short while. Now and then the player stops
// firing for a while, which lets continue countdowns run out.
// How long a key stays down and up, in passes: mostly up to the short bound,
// now and then up to the long one.
struct SKeyRhythm {
  int ShortDown;
  int LongDown;
  int ShortUp;
  int LongUp;
};
constexpr SKeyRhythm Rhythms[KEY_COUNT] = {
    {4, 60, 10, 150},  // LEFT
    {4, 40, 10, 200},  // UP
    {4, 60, 10, 150},  // RIGHT
    {4, 40, 10, 200},  // DOWN
    {6, 400, 2, 40},   // Z
    {2, 30, 60, 900},  // X
    {1, 6, 0, 0},      // ESC: up stretches are chosen in Step
};
constexpr SKeyRhythm IdleZ = {4, 30, 300, 2000};
constexpr int ActiveStretch[2] = {2000, 20000};
constexpr int IdleStretch[2] = {500, 5000};
constexpr int PlayBetweenPauses[2] = {300, 5000};
constexpr int PauseLength[2] = {2, 240};
}  // namespace

CRandomInput::CRandomInput(std::uint64_t seed) : SeedValue(seed), State(seed) {
  for (int key = 0; key < KEY_COUNT; key++) Left[key] = Between(1, 60);
  Left[KEY_Z] = 1;
  Left[KEY_ESC] = Between(PlayBetweenPauses[0], PlayBetweenPauses[1]);
  MoodLeft = Between(ActiveStretch[0], ActiveStretch[1]);
}

// splitmix64: small, fast and fully specified, unlike the standard distributions.
std::uint64_t CRandomInput::NextRandom() {
  State += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = State;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

int CRandomInput::Between(int low, int high) {
  return low + static_cast<int>(NextRandom() % static_cast<std::uint64_t>(high - low + 1));
}

// Mostly short stretches with the odd long one.
int CRandomInput::Stretch(int shortest, int longest) {
  return NextRandom() % 3 == 0 ? Between(1, longest) : Between(1, shortest);
}

void CRandomInput::Step() {
  if (--MoodLeft <= 0) {
    Idle = !Idle;
    MoodLeft = Idle ? Between(IdleStretch[0], IdleStretch[1])
                    : Between(ActiveStretch[0], ActiveStretch[1]);
  }
  for (int key = 0; key < KEY_COUNT; key++) {
    if (--Left[key] > 0) continue;
    const auto bit = static_cast<KeyMask>(1u << key);
    const bool wasDown = (Keys & bit) != 0;
    Keys = static_cast<KeyMask>(wasDown ? Keys & ~bit : Keys | bit);
    const SKeyRhythm& r = Idle && key == KEY_Z ? IdleZ : Rhythms[key];
    if (key == KEY_ESC && wasDown) {
      // Each push toggles the pause, so the stretches up alternate between play and pause.
      PauseOpen = !PauseOpen;
      Left[key] = PauseOpen ? Between(PauseLength[0], PauseLength[1])
                            : Between(PlayBetweenPauses[0], PlayBetweenPauses[1]);
    } else {
      Left[key] = wasDown ? Stretch(r.ShortUp, r.LongUp) : Stretch(r.ShortDown, r.LongDown);
    }
  }
}

CRandomInput::KeyMask CRandomInput::KeysAt(std::int64_t frame) {
  while (Frame < frame) {
    Step();
    Frame++;
  }
  return Keys;
}
