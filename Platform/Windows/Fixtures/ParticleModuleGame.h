#pragma once
// A game whose script plays a cone system with the velocity, force and
// colour-over-life modules: "Emitter" holds a ParticleSystem (not playing on
// awake; a burst of kBurst at time 0; a cone of angle 0 and radius kRadius,
// so every particle leaves along +z; a start speed between kMinSpeed and
// kMaxSpeed chosen by each particle's seed; start colour kColor; velocity
// over life kVelocityX along x; force kForceY along y; colour over life from
// white to clear) and the "ModuleProbe" script. The script plays the system,
// and after kFrames frames logs one line per particle ("ModuleProbe:
// particle <i> seed <s> age <a> position <x> <y> <z> velocity <x> <y> <z>
// color <r> <g> <b> <a>"), then "ModuleProbe: done <n>" and quits.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace ParticleModuleGame
{
inline constexpr int kBurst = 8;
inline constexpr int kFrames = 12;
inline constexpr float kRadius = 0.5f;
inline constexpr float kMinSpeed = 2.0f;
inline constexpr float kMaxSpeed = 4.0f;
inline constexpr float kVelocityX = 1.0f;
inline constexpr float kForceY = -2.0f;
inline constexpr uint32_t kSeed = 4242;
inline constexpr uint8_t kColor[4] = {200, 100, 50, 255};
} // namespace ParticleModuleGame

std::vector<int64_t> ParticleModuleGameScriptIDs();
void AddParticleModuleGame(SceneFileFixture& fixture);
