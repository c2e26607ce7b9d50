#pragma once
// A game with one realtime reflection probe that its script renders: the
// "ProbeReader" script on the probe's game object calls RenderProbe in its
// first frame, polls IsFinishedRendering every frame, then logs the probe's
// texture and the closest probes of the renderer beside it, and quits (or
// says it never finished after 120 frames).
// Threading: one writer per process at a time. The real classes of the
// camera, the renderers and the reflection probe must be registered
// (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

std::vector<int64_t> ReflectionProbeGameScriptIDs();
void AddReflectionProbeGame(SceneFileFixture& fixture);
