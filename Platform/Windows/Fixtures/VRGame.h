#pragma once
// A game whose one object has the "VRProbe" script, which reads the VR
// layer's settings, the device and each tracked node's pose, sets the
// render scale to 1.5, logs each value ("VRProbe: ..." lines) and quits in
// its first frame.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

std::vector<int64_t> VRGameScriptIDs();
void AddVRGame(SceneFileFixture& fixture);
