/*
 * Gives a test a new game on the headless backend and reads results back from what that backend
 * recorded. SetUp installs the backend before the game is made, Frame steps the game once, and the
 * query methods filter the recorded events, which last until the next Frame clears them.
 */
#include "GameFixture.h"

#include "Scene.h"

void GameTest::SetUp() {
  SetPlatformBackend(&Platform);
  ResetProgramState();
  Game = new CShtGame();
}

void GameTest::TearDown() {
  // The game goes first, while its backend is still installed.
  delete Game;
  Game = nullptr;
  SetPlatformBackend(nullptr);
}

void GameTest::HoldKeys(std::initializer_list<int> keys) {
  // Released first, so the given keys replace those held before; an empty list lets go of them
  // all.
  Platform.ReleaseAllKeys();
  for (int key : keys) Platform.SetKeyDown(KeyCodes[key], true);
}

void GameTest::Frame() {
  Platform.ClearEvents();
  UpdateKeyState();
  Game->Move();
  Game->Draw();
}

std::vector<CTask*> GameTest::Tasks(const CTaskList* list) {
  std::vector<CTask*> tasks;
  for (CTask* t = list->ActiveHead->Next; t != list->ActiveHead; t = t->Next) tasks.push_back(t);
  return tasks;
}

std::vector<SDraw> GameTest::DrawsOf(int image) const {
  std::vector<SDraw> draws;
  // A negative handle fails the test but does not end it; the caller gets an empty result.
  if (image < 0) {
    ADD_FAILURE() << "image not loaded: are the data files in place?";
    return draws;
  }
  const int resource = Platform.ImageResource(image);
  for (const SPlatformEvent& e : Platform.Events()) {
    if (e.Op == SPlatformEvent::Image && e.Resource == resource)
      draws.push_back({e.X, e.Y, e.Cell});
  }
  return draws;
}

std::vector<std::string> GameTest::Texts() const {
  std::vector<std::string> texts;
  for (const auto& e : Platform.Events()) {
    if (e.Op == SPlatformEvent::Text) texts.emplace_back(e.String);
  }
  return texts;
}

std::vector<std::string> GameTest::Sounds() const {
  std::vector<std::string> sounds;
  for (const auto& e : Platform.Events()) {
    if (e.Op == SPlatformEvent::Sound) sounds.push_back(Platform.ResourcePath(e.Resource));
  }
  return sounds;
}

std::vector<std::string> GameTest::Music() const {
  std::vector<std::string> music;
  for (const auto& e : Platform.Events()) {
    if (e.Op == SPlatformEvent::Music) music.emplace_back(e.String);
    if (e.Op == SPlatformEvent::MusicStop) music.emplace_back("stop");
  }
  return music;
}
