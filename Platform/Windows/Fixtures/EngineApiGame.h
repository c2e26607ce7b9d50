#pragma once
// A game of the culling-group, LOD-group, resources, system-information and
// playable scripting API: a "Main Camera" at (0, 0, -10) looking along +z,
// a "Tower" with a LOD group and the children "Near" and "Far" (each a quad
// renderer at the origin), and the text asset kGreeting listed in the
// resource manager under kGreetingPath. The "EngineApiShow" script on the
// camera makes a culling group of 100 spheres for the camera (the first
// kVisibleSpheres in front of it, the rest behind), gives the tower two LOD
// levels (Near, then Far) and forces the second, then the first, loads the
// text by path, reads the system information and plays a playable with two
// weighted inputs on a DirectorPlayer it adds, logging every answer. It
// quits after 12 frames.
// Threading: one writer per process at a time.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

class SceneFileFixture;

namespace EngineApiGame
{
inline constexpr int kSpheres = 100;
inline constexpr int kVisibleSpheres = 50;
inline constexpr const char* kGreetingPath = "notes/greeting";
inline constexpr const char* kGreeting = "Dobr\xc3\xbd den from the resources";
} // namespace EngineApiGame

std::vector<int64_t> EngineApiGameScriptIDs();
void AddEngineApiGame(SceneFileFixture& fixture);
std::vector<std::pair<VelkaStr, int64_t>> EngineApiGameResources();
