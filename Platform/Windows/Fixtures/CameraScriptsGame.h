#pragma once
// A game of the scripts' side of camera rendering: a "Main Camera" (black
// background) with the "CameraScriptsShow" script. In its first frame the
// script adds a "Side Camera" that draws into a render texture; from frame 2
// on it counts, per camera, the Camera.onPreCull, onPreRender and
// onPostRender delegates and its own OnRenderObject, and notes their order
// in frame 2. The "RenderObjectWatcher" script on the "Watcher" game object
// counts its OnRenderObject calls from frame 2 until the first script
// deactivates it in frame 4. Frame 7 logs what was counted and quits.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace CameraScriptsGame
{
// The frames the counts cover: 2 to 6.
inline constexpr int kCountedFrames = 5;
} // namespace CameraScriptsGame

std::vector<int64_t> CameraScriptsGameScriptIDs();
void AddCameraScriptsGame(SceneFileFixture& fixture);
