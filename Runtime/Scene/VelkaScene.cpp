#include "Runtime/Scene/VelkaScene.h"

namespace
{
SceneManager* s_SceneManager = nullptr;
}

SceneManager* GetSceneManagerPtr() { return s_SceneManager; }

void SetSceneManager(SceneManager* manager) { s_SceneManager = manager; }
