#pragma once
// What the demo game draws and plays: a camera, a textured cube that a
// legacy animation clip turns a fixed step every frame (its "Turntable"
// script saves the picture) over a ground plane that takes its shadow, and
// the assets the cube needs (a lit, textured glcore shader, a 2 x 2
// texture, a material and the cube mesh); the ramp and the dropped bodies,
// the ball's sparks and trail, the walking character, the canvas's title,
// status line and sprite icon, the GUI box and the sound, each described
// by its numbers below. Written as the real classes store them; the numbers
// are here so the end-to-end tests can compute what the player must make.
// Threading: one writer per process at a time. The real classes of the
// camera, the mesh, its filter and renderer, the material and the textures
// must be registered, and a graphics device set (textures take device IDs).
#include <cstdint>
#include <string>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class SceneFileFixture;
struct SerializedFileDescription;

class Mesh;

namespace DemoFrame
{
// The camera: at kCameraPosition, pitched down by kCameraPitch degrees
// about x, looking along +z otherwise; solid-colour clear.
inline const Vector3f kCameraPosition(0.0f, 1.5f, -3.5f);
inline constexpr float kCameraPitch = 20.0f;
inline constexpr float kFieldOfView = 60.0f;
inline constexpr float kNearClip = 0.3f;
inline constexpr float kFarClip = 100.0f;
inline const ColorRGBAf kBackground(0.10f, 0.15f, 0.25f, 1.0f);

// The cube: unit size at the origin; its Euler angles in frame n are
// (kCubeTilt, n * kDegreesPerFrame, 0).
inline constexpr float kCubeTilt = 15.0f;
inline constexpr float kDegreesPerFrame = 2.5f;

// The directional light: its rotation in degrees (it shines along its
// turned +z), its colour and intensity, hard shadows at full strength. The
// ambient light is a flat colour of the render settings.
inline const Vector3f kLightEuler(50.0f, -30.0f, 0.0f);
inline constexpr int kLightShadowType = 1;
inline const ColorRGBAf kLightColor(1.0f, 0.96f, 0.88f, 1.0f);
inline constexpr float kLightIntensity = 1.0f;
inline const ColorRGBAf kAmbient(0.25f, 0.27f, 0.32f, 1.0f);

// The ground: a square of one grey texel, 2 x kGroundHalfSize wide at
// height kGroundHeight under the cube; it receives the cube's shadow and
// casts none.
inline constexpr float kGroundHeight = -1.0f;
inline constexpr float kGroundHalfSize = 6.0f;
inline constexpr uint8_t kGroundTexel[4] = {170, 180, 160, 255};

// The dropped bodies, each a rigidbody drawn lit in one colour (a texel of
// its own) that casts a shadow and receives none. "Ramp" is a static box
// of kRampSize at kRampPosition turned kRampAngle degrees about z; "Crate",
// a cube of kCrateSize turned the same way, is dropped from kCrateDrop onto
// it and lands flat. "Ball", a sphere of kBallRadius whose physic material
// bounces by kBallBounciness (combined by maximum, so the ground's own
// material does not damp it), and "Capsule", kCapsuleRadius round and
// kCapsuleHeight long lying along x, fall from kBallDrop and kCapsuleDrop
// onto the ground's box collider, whose top is the ground plane.
inline const Vector3f kRampPosition(-2.4f, -0.9f, 1.0f);
inline const Vector3f kRampSize(2.0f, 0.2f, 1.2f);
inline constexpr float kRampAngle = 12.0f;
inline constexpr uint8_t kRampTexel[4] = {140, 110, 80, 255};
inline constexpr float kCrateSize = 0.5f;
inline const Vector3f kCrateDrop(-2.4f, 1.0f, 1.0f);
inline constexpr uint8_t kCrateTexel[4] = {90, 200, 90, 255};
inline constexpr float kBallRadius = 0.3f;
inline constexpr float kBallBounciness = 0.4f;
inline const Vector3f kBallDrop(2.3f, 1.2f, 1.2f);
inline constexpr uint8_t kBallTexel[4] = {230, 70, 170, 255};
inline constexpr float kCapsuleRadius = 0.2f;
inline constexpr float kCapsuleHeight = 1.0f;
inline const Vector3f kCapsuleDrop(1.5f, 2.2f, -0.6f);
inline constexpr uint8_t kCapsuleTexel[4] = {240, 200, 60, 255};

// "Sparks", a particle system on the ground where the ball lands, not
// playing on awake: the ball's script starts it and emits a burst at each
// of its collisions, up a cone of kSparkConeAngle, kSparkLifetime seconds
// long, kSparkSize wide, in kSparkColor tinted by the 2 x 2 particle sheet
// (texture-sheet animation over each spark's life) and faded out by its
// colour over lifetime. A trail renderer kTrailWidth wide follows the ball
// for kTrailTime seconds in kTrailColor.
inline constexpr float kSparkConeAngle = 50.0f;
inline constexpr float kSparkLifetime = 1.5f;
inline constexpr float kSparkSpeed = 1.5f;
inline constexpr float kSparkSize = 0.12f;
inline constexpr uint8_t kSparkColor[4] = {255, 200, 90, 255};
inline constexpr float kTrailWidth = 0.06f;
inline constexpr float kTrailTime = 3.0f;
inline constexpr uint8_t kTrailColor[4] = {255, 150, 220, 255};

// "Character": the skinned strip of SkinnedAnimatorGame.h at
// kCharacterPosition, its Animator playing the
// locomotion controller; its "Walker" script sets "Speed" to 1 in
// kWalkFrame, which takes it from Idle (straight) to Walk (its top bent
// along x), logging the state's changes and the baked top corner in the
// first and last frames.
inline const Vector3f kCharacterPosition(-1.9f, -1.0f, 5.5f);
inline constexpr int kWalkFrame = 40;

// The camera's "Hud" script draws a GUI.Box of kHudSize pixels saying
// kHudText with the default skin's box style in the title's font (DejaVu
// Sans) at kHudFontSize, kHudInset pixels from the screen's right and
// bottom edges, and logs its rect ("Main Camera: OnGUI draws the box ...")
// at its first repaint.
inline constexpr const char* kHudText = "Velka player";
inline constexpr int kHudSize[2] = {220, 44};
inline constexpr int kHudInset = 24;
inline constexpr int kHudFontSize = 20;

// Sound: the camera holds the listener and a 2D source that plays the
// tune (DemoTune.h) from the first frame; each dropped body a 3D source
// (logarithmic roll-off from kKnockMinDistance) on which its script plays a
// short knock of noise at each collision.
inline constexpr float kKnockMinDistance = 5.0f;

// The texture's four texels, RGBA, row by row from the bottom, sampled
// with point filtering: each face shows four quarters.
inline constexpr uint8_t kTexels[4][4] = {{230, 90, 40, 255}, {250, 220, 120, 255}, {60, 150, 220, 255}, {240, 240, 240, 255}};

// The title card: an overlay canvas whose "Title" renderer shows the game
// director's title kTitle in a dynamic font that names the family
// kFontFamily and carries no font data, so the player's system-font search
// finds it (Debian's fonts-dejavu-core), at kTitleFontSize in kTitleColor,
// upper left kTitleInset pixels right of and below the screen's upper left
// corner. Its "TitleCard" script logs each glyph's quad as "Title: glyph
// <x min> <y min> <x max> <y max>", in pixels from that point, y up. Below
// it the "Status" renderer's "StatusLine" script lays out "Frame <n>: <k>
// of 3 bodies at rest" every frame in the same family at kStatusFontSize
// (a font asset of its own) in kStatusColor from kStatusInset, logging the
// line when k changes and in the last frame, then also its glyphs' quads
// ("Status: glyph ...").
inline constexpr const char* kTitle = "Velka Demo";
inline constexpr const char* kFontFamily = "DejaVu Sans";
inline constexpr int kTitleFontSize = 48;
inline constexpr float kTitleColor[4] = {1.0f, 0.875f, 0.5f, 1.0f};
inline constexpr float kTitleInset[2] = {24.0f, 24.0f};
inline constexpr int kStatusFontSize = 24;
inline constexpr float kStatusColor[4] = {0.85f, 0.9f, 1.0f, 1.0f};
inline constexpr float kStatusInset[2] = {24.0f, 88.0f};
// Beside the title, "Icon" shows a sprite of the sprite fixtures' ring
// texture (SpriteFixtures.h: 64 x 64 texels, (200, 100, 50) where opaque),
// one texel a pixel, its upper left corner kIconInset pixels from the
// screen's; its "SpriteIcon" script logs the sprite's size.
inline constexpr float kIconInset[2] = {340.0f, 16.0f};

// The picture the last frame saves, next to the player's log.
inline constexpr const char* kScreenshotName = "LastFrame.png";
} // namespace DemoFrame

// Adds the camera, the cube (with its script from the demo assembly) and
// the assets to the demo's first scene.
void AddDemoFrame(SceneFileFixture& fixture);
// The same with only some subsystems' objects, for measuring each one's
// cost: without physics no ground collider, ramp, bodies or what rides on
// them; without animation the cube does not turn and there is no
// character; without particles no sparks or trail; without audio no
// listener, sources or tune; without UI no canvas or GUI box.
enum DemoFrameParts : unsigned
{
    kDemoPhysics = 1,
    kDemoAnimation = 2,
    kDemoParticles = 4,
    kDemoAudio = 8,
    kDemoUI = 16,
    kDemoAllParts = 31,
};
void AddDemoFrameParts(SceneFileFixture& fixture, unsigned parts);
// The real classes the writers of AddDemoFrame, AddSkyboxGame and AddMovieGame need, and the null device.
void PrepareDemoFrameWriter();
// The cube's shader as the writer stores it; the frame benchmark builds the
// same scene in-process and draws the same GLSL by hand.
std::string LitTexturedShaderText();
// The cube's mesh (unit size at the origin, a normal and the whole texture
// a face) as the writer stores it, at localID.
void AddDemoCubeMesh(SerializedFileDescription& description, int64_t localID);
// Fills mesh with the ground: one upward quad of kGroundHalfSize around the
// origin at kGroundHeight, its bounds computed.
void FillDemoGroundMesh(Mesh& mesh);
