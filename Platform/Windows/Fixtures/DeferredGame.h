#pragma once
// A game whose camera draws on the two deferred paths: its "PathSwitcher"
// script sets Camera.renderingPath to 3 (deferred shading) in the first
// frame and saves the screen in the third, then sets it to 2 (light
// pre-pass) in the fourth and saves the screen in the sixth, and quits in
// the seventh. The camera looks straight down on a white plane (the demo's
// lit shader with its deferred passes, on a white texel) lit by a red point
// light, a blue spot light with a white cookie and a directional light
// whose shadow the cube throws; the cube's shader has only a forward pass
// (and its shadow caster), so the deferred loops hand it to the forward
// loop. The numbers are here so the player test can compute the pictures.
// Threading: one writer per process at a time; the real classes must be
// registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class SceneFileFixture;

namespace DeferredGame
{
// The camera: kCameraHeight above the plane's centre, looking down -y with
// +z up on the screen and +x to the right.
inline constexpr float kCameraHeight = 8.0f;
inline constexpr float kFieldOfView = 60.0f;
// The plane: white, kPlaneHalfSize around the origin at height 0.
inline constexpr float kPlaneHalfSize = 10.0f;
// The cube: unit size, centred at kCubeCentre; it draws kCubeColor unlit.
inline const Vector3f kCubeCentre(0.0f, 1.5f, 0.0f);
inline const ColorRGBAf kCubeColor(0.2f, 0.9f, 0.3f, 1.0f);
// The flat ambient light of the render settings.
inline const ColorRGBAf kAmbient(0.1f, 0.1f, 0.1f, 1.0f);
// The sun: rotation in degrees (it shines along its turned +z), colour
// times intensity 1, hard shadows of full strength.
inline const Vector3f kSunEuler(60.0f, 90.0f, 0.0f);
inline const ColorRGBAf kSunColor(0.5f, 0.5f, 0.5f, 1.0f);
// The point light.
inline const Vector3f kRedPosition(-3.0f, 1.0f, 1.5f);
inline const ColorRGBAf kRedColor(1.0f, 0.0f, 0.0f, 1.0f);
inline constexpr float kRedIntensity = 1.5f;
inline constexpr float kRedRange = 4.0f;
// The spot light, pointing straight down.
inline const Vector3f kBluePosition(3.5f, 3.0f, -2.0f);
inline const ColorRGBAf kBlueColor(0.0f, 0.0f, 1.0f, 1.0f);
inline constexpr float kBlueIntensity = 1.5f;
inline constexpr float kBlueRange = 6.0f;
inline constexpr float kBlueSpotAngle = 60.0f;
// Written into the data folder, where the player works.
inline constexpr const char* kDeferredShot = "DeferredShading.png";
inline constexpr const char* kPrePassShot = "LightPrePass.png";
} // namespace DeferredGame

std::vector<int64_t> DeferredGameScriptIDs();
void AddDeferredGame(SceneFileFixture& fixture);
