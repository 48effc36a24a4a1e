// What the rules' scene list holds, as the frontend's overlays ask it.
#pragma once

#include "Scene.h"
#include "ShtGame.h"

// Whether a scene of that class is in the scene list (false without a game).
template <class Scene>
bool HasScene() {
  if (Game == nullptr) return false;
  const CTaskList* scenes = Game->SceneList;
  for (CTask* t = scenes->ActiveHead->Next; t != nullptr && t != scenes->ActiveHead; t = t->Next) {
    if (dynamic_cast<Scene*>(t) != nullptr) return true;
  }
  return false;
}
