#pragma once
// A game in which a 1000 kg box car on four wheel colliders (radius 0.5,
// the colliders' reset settings) stands on a flat ground box whose top is
// at y = 0. Its "CarDriver" script drives the two rear wheels with
// kMotorTorque each for kDriveSeconds of fixed steps, logs the car's
// forward speed and the rear wheels' rpm ("CarDriver: speed ... rpm ..."),
// then quits.
// Threading: one writer per process at a time. The collider, rigidbody and
// wheel collider classes must be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace CarGame
{
inline constexpr float kMass = 1000.0f;
inline constexpr float kWheelRadius = 0.5f;
inline constexpr float kWheelMass = 20.0f;
inline constexpr float kMotorTorque = 200.0f;
inline constexpr float kDriveSeconds = 2.0f;
} // namespace CarGame

std::vector<int64_t> CarGameScriptIDs();
void AddCarGame(SceneFileFixture& fixture);
