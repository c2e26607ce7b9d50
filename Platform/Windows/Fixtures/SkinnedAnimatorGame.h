#pragma once
// A game of an animated skinned character: "Character" at the origin holds
// an Animator that has given up its transform hierarchy (its avatar's
// skeleton is the root, "Bone0" at the root and "Bone0/Bone1" kHeight above
// it), playing a controller whose one state is a 1D blend tree over
// "Speed" of three clips, thresholds 0, 1 and 2, each holding Bone1 kShift[k]
// along x; and a SkinnedMeshRenderer without bones over a strip kWidth
// wide and kHeight high (rows at 0, kHeight / 2 and kHeight: Bone0, half of
// each, Bone1) drawn unlit in kStripColor. "Main Camera" at kCameraPosition
// looks along +z (kFieldOfView, black). The "SkinnedAnimatorShow" script
// sets "Speed" to (frame - 1) / 30 up to 1, saves kFirstPicture in frame 1
// and kLastPicture in frame kLastFrame, logs what it set and, in frame
// kLastFrame, the strip's vertices baked through the animator's skeleton,
// and quits. The game (not the shared scene) also has "Swinger" at
// kSwingerPosition, whose legacy Animation holds its child "Hand" at
// kHoldPosition by the clip "Hold"; its "SkinnedAnimatorSwing" script logs
// the hand's place in frame 1, plays "Hold" and logs it again in frame
// kLastFrame. "Jumper" holds an animator playing the locomotion controller
// whose Jump state runs the stand-alone "SkinnedAnimatorJumpLog" behaviour
// (it logs its entry, first update and exit); its "SkinnedAnimatorJumper"
// script moves game time by 0.1 s a frame, sets "Speed" to 1 in frame 1
// and fires "Jump" in frame 10. "Arm", at kArmPosition left of the strip
// in the camera's view, is a six-bone chain ("A0" at the avatar's root,
// each next bone kArmBoneLength above) drawn in kStripColor under a
// kArmVertexCount-vertex mesh (two columns, kArmWidth apart, from 0 to five
// bone lengths up; a vertex at height y weighs the two bones around it),
// animated without bone transforms by a 1D tree over "Speed" of three
// clips, each holding bones A1 to A5 at (kArmBend[k], kArmBoneLength, 0)
// from their parents; its "SkinnedAnimatorArm" script sets "Speed" to
// kArmSpeed and, in frame kLastFrame, logs the mesh baked from it.
// Threading: one writer per process at a time.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Math/Vector3.h"

class SceneFileFixture;

namespace SkinnedAnimatorGame
{
inline const Vector3f kCameraPosition(0.0f, 1.5f, -8.0f);
inline constexpr float kFieldOfView = 60.0f;
inline constexpr float kWidth = 1.0f;
inline constexpr float kHeight = 3.0f;
inline constexpr float kShift[3] = {0.0f, 2.0f, -2.0f};
inline constexpr uint8_t kStripColor[3] = {220, 120, 40};
inline constexpr int kLastFrame = 40;
inline constexpr const char* kFirstPicture = "AnimatorSkin0.png";
inline constexpr const char* kLastPicture = "AnimatorSkin1.png";
inline const Vector3f kSwingerPosition(-20.0f, 0.0f, 0.0f);
inline const Vector3f kHoldPosition(0.5f, 1.25f, -0.75f);
inline const Vector3f kArmPosition(-3.0f, 0.0f, 0.0f);
inline constexpr int kArmBones = 6;
inline constexpr int kArmVertexCount = 200;
inline constexpr float kArmBoneLength = 0.5f;
inline constexpr float kArmWidth = 0.2f;
inline constexpr float kArmBend[3] = {0.0f, 0.2f, -0.1f};
inline constexpr float kArmSpeed = 0.25f;
} // namespace SkinnedAnimatorGame

std::vector<int64_t> SkinnedAnimatorGameScriptIDs();
void AddSkinnedAnimatorGame(SceneFileFixture& fixture);
// The same scene driven by another game script: scriptClass in the demo
// assembly, its "animator" field set to the character's Animator.
void AddSkinnedAnimatorScene(SceneFileFixture& fixture, int64_t scriptLocalID, const char* scriptClass);
// The strip as a character of another game, without the camera: "Character"
// at position, its Animator (without transform hierarchy)
// playing the locomotion controller (ControllerFixtures.h): "Idle", whose
// tree holds the strip straight (clip Shift0), until "Speed" exceeds 0.1,
// then "Walk", whose tree bends it by kShift[1] (Shift1); "Jump" holds
// Shift2. The strip is drawn in kStripColor and casts no shadow. Local IDs
// as the scene's; the game object also lists the extra components (class,
// local ID; kFreeCharacterComponent is free for one). The Animator's local
// ID is returned.
inline constexpr int64_t kFreeCharacterComponent = 9924;
int64_t AddLocomotionStripCharacter(SceneFileFixture& fixture, const Vector3f& position,
                                    const std::vector<std::pair<int32_t, int64_t>>& extraComponents);
