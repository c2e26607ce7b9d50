#pragma once
// A game of sparks on a floor: "PlaneSparks" and "WorldSparks" are particle
// systems in world space kHeight above the floor at x = -kOffset and
// +kOffset, each shooting one burst of kBurst particles straight down at
// kSpeed (no gravity, bounce 1, dampen 0, "collisionMessages" on).
// "PlaneSparks" collides with the plane of the "Plane" transform at y = 0
// (particle radius kRadius); "WorldSparks" with the world, where "Floor"
// holds a static box collider whose top is at y = 0. Each system and the
// floor run the "SparkProbe" script: it logs "SparkProbe: <name> hit <other>
// events <n> safe <m> collider <name> normal <y>" for each
// OnParticleCollision of a system (n from GetCollisionEvents, m from
// GetSafeCollisionEventSize), "SparkProbe: <name> heard <other>" for one of
// the floor; after kFrames frames each system logs "SparkProbe: <name>
// particle <i> age <a> position <x> <y> <z> velocity <x> <y> <z>" per
// particle and "SparkProbe: <name> done <n> messages <m>"; the floor quits
// two frames later.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace ParticleCollisionGame
{
inline constexpr int kBurst = 4;
inline constexpr int kFrames = 12;
inline constexpr float kHeight = 0.3f;
inline constexpr float kOffset = 3.0f;
inline constexpr float kSpeed = 5.0f;
inline constexpr float kRadius = 0.01f;
} // namespace ParticleCollisionGame

std::vector<int64_t> ParticleCollisionGameScriptIDs();
void AddParticleCollisionGame(SceneFileFixture& fixture);
