#pragma once
// The demo game's first scene: its script assets (class names of the
// "Demo" namespace in "Assembly-CSharp.dll", built from
// Platform/Windows/DemoWriter/Scripts) and a dozen game objects in a
// hierarchy whose behaviours carry stored script fields. The data-folder
// writer puts it into "mainData" and the assembly into "Managed".
// Threading: one writer per process at a time. Classes 1, 4, 114 and 115
// must be registered.
#include <cstdint>
#include <string>
#include <vector>


class SceneFileFixture;

// The local IDs of the demo's script assets, for the scripting manager's list.
std::vector<int64_t> DemoGameScriptIDs();
// The script assets, game objects, transforms and behaviours.
void AddDemoGame(SceneFileFixture& fixture);
// The smallest game: one game object "Quitter" whose script, from the same
// assembly, quits in its first Update (for start-up measurements).
std::vector<int64_t> QuitAtFirstFrameScriptIDs();
void AddQuitAtFirstFrame(SceneFileFixture& fixture);
// A script logs SystemInfo's graphics device type and version and which
// render-texture formats it supports, then quits.
std::vector<int64_t> GraphicsDeviceProbeScriptIDs();
void AddGraphicsDeviceProbe(SceneFileFixture& fixture);
// A script that logs Application.isShowingSplashScreen in its first frame
// and quits a second and 30 frames after it, and a camera that clears to
// kSplashGameBackground, so the first scene shows once the splash is gone.
inline constexpr uint8_t kSplashGameBackground[3] = {200, 60, 120};
std::vector<int64_t> SplashProbeScriptIDs();
void AddSplashProbe(SceneFileFixture& fixture);
// A script that drives the core scripting API for twelve frames, logging what it sees, and quits.
std::vector<int64_t> CoreApiProbeScriptIDs();
void AddCoreApiProbe(SceneFileFixture& fixture);
// A script with handlers of the log's entries on the main thread and on every
// thread: what they see is logged over two frames, then it quits.
std::vector<int64_t> LogHandlerProbeScriptIDs();
void AddLogHandlerProbe(SceneFileFixture& fixture);
// The same with game object "Photographer", whose script asks for a
// screenshot named "screenshot.png" in its third frame and quits.
std::vector<int64_t> ScreenshotAndQuitScriptIDs();
void AddScreenshotAndQuit(SceneFileFixture& fixture);
// One script that logs the keys, buttons, axis, events and text it is given
// and quits once "hi" has been typed.
std::vector<int64_t> InputLoggerScriptIDs();
void AddInputLogger(SceneFileFixture& fixture);
// Script components of the same assembly's "Idle" script (no callbacks) at
// count local IDs from firstLocalID on the game object, and the script
// asset they name.
std::vector<int64_t> IdleScriptIDs();
void AddIdleBehaviours(SceneFileFixture& fixture, int64_t gameObject, int64_t firstLocalID, int count);
// The cube's "Turntable" behaviour (the demo frame's script) at localID.
void AddDemoTurntable(SceneFileFixture& fixture, int64_t localID, int64_t gameObject);
// A dropped body's "Body" behaviour (the demo frame's script) at localID:
// it logs the body's collisions and where it comes to rest; with a particle
// system (its local ID, 0 for none) it emits kSparksPerCollision of it at
// each collision.
void AddDemoBody(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, int64_t sparks);
// The title's "TitleCard" behaviour (the demo frame's script) at localID: it
// lays out the "Game" object's GameDirector title on the label renderer.
struct DemoTitleCardAssets
{
    int64_t label, font, material, texture; // local IDs
};
void AddDemoTitleCard(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, const DemoTitleCardAssets& assets);
// The character's "Walker" behaviour (the demo frame's script) at localID:
// it sets the Animator's (a local ID) "Speed" in kWalkFrame and logs its
// state and pose.
void AddDemoWalker(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, int64_t animator);
// The icon's "SpriteIcon" behaviour (the demo frame's script) at localID: it
// shows the sprite (a local ID) on the label renderer with the material.
void AddDemoSpriteIcon(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, int64_t sprite, int64_t label, int64_t material);
// The camera's "Hud" behaviour (the demo frame's script) at localID: its
// OnGUI draws the box of DemoFrame.h's kHud numbers, its text in the font
// (a local ID: the title's dynamic font) at kHudFontSize.
void AddDemoHud(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, int64_t font);
// The camera's "Music" behaviour (the demo frame's script) at localID: it
// plays the clip tune (a local ID) on the camera's audio source from the
// first frame.
void AddDemoMusic(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, int64_t tune);
// The status line's "StatusLine" behaviour (the demo frame's script) at
// localID: it shows the frame and the bodies at rest on the label renderer.
void AddDemoStatusLine(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, const DemoTitleCardAssets& assets);
// The compiled scripts as this build made them.
const char* BuiltDemoAssemblyPath();

// What the scene stores and the end-to-end test expects in the log.
namespace DemoGame
{
// Two seconds of game time at the director's 50 frames a second: long
// enough for the dropped bodies to come to rest.
inline constexpr int kFramesToRun = 100;
// A body is at rest once it has kept still this many frames in a row.
inline constexpr int kRestFrames = 10;
inline constexpr int kSparksPerCollision = 30;
// Game, World, Sequencer, Sun, and the demo frame's Main Camera, Cube,
// Ground, Directional Light, Ramp, Crate, Ball, Capsule, Sparks and Character
inline constexpr int kRootTransforms = 14;
}
// One game object "ClipMaker" whose script makes an audio clip filled by a
// PCM reader in its first frame, logs what it reads back and quits.
std::vector<int64_t> AudioClipMakerScriptIDs();
void AddAudioClipMaker(SceneFileFixture& fixture);
