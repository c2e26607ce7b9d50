/*
 * Stores two legacy clips, a parent with an Animation component and a script, and a child bone
 * that the clips turn. The clips are written under local IDs that the Animation then lists, and
 * they reach the bone by its name, while the script reaches it through a reference to its
 * transform. Nothing here is a live object: plain records are filled and added to the fixture or
 * its description, so a record must be complete before it is added.
 */
#include "Platform/Windows/Fixtures/LegacyAnimationGame.h"

#include <cmath>

#include "Runtime/Animation/Fixtures/AnimationClipFixtures.h"
#include "Runtime/Animation/Fixtures/AnimationComponentFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace legacyanimationgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kDancerScript = 4925;
// Clips, dancer and bone have separate ID ranges; the dancer's components run from 7511 to 7513
// and the bone's transform is 7521.
constexpr SInt64 kBend = 7500;
constexpr SInt64 kWave = 7501;
constexpr SInt64 kDancer = 7510;
constexpr SInt64 kBone = 7520;
// The script's stored type, as the demo's scripts number theirs.
constexpr SInt32 kDancerType = SInt32(4900 - kDancerScript - 1);

Quaternionf AboutZ(float degrees)
{
    // A quaternion holds half the angle, hence 360 rather than 180: 90 degrees gives about 0.785
    // radians and the rotation (0, 0, 0.707, 0.707).
    const float half = degrees * 3.14159265358979f / 360.0f;
    return Quaternionf(0, 0, std::sin(half), std::cos(half));
}

// Makes a one-second clip from two keys. With equal angles it holds a pose instead of turning.
StoredAnimationClip TurnClip(const char* name, float from, float to, int wrapMode)
{
    StoredAnimationClip clip;
    clip.name = name;
    clip.legacy = true;
    clip.wrapMode = wrapMode;
    QuaternionCurve rotation;
    // The path is relative to the object with the Animation, so it must equal the child's name or
    // the curve would move nothing.
    rotation.path = "Bone";
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, AboutZ(from)));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, AboutZ(to)));
    clip.rotationCurves.push_back(rotation);
    return clip;
}
} // namespace legacyanimationgame

std::vector<int64_t> LegacyAnimationGameScriptIDs() { return {legacyanimationgame::kDancerScript}; }

void AddLegacyAnimationGame(SceneFileFixture& fixture)
{
    using namespace legacyanimationgame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kDancerScript, GameAssemblyScript("Demo", "LegacyDancer"));

    // Wrap mode 8 is ClampForever: after its second the clip keeps the bone at the last key. Wave
    // below uses 2, Loop.
    StoredAnimationClip bend = TurnClip("Bend", 0, LegacyAnimationGame::kBendDegrees, 8);
    AnimationEvent event = MakeEvent(0.1f, "OnBend");
    event.data = "half";
    event.floatParameter = 0.5f;
    // The event has to be in the clip before the clip is added to the description.
    bend.events.push_back(event);
    AddAnimationClipToDescription(description, bend, kBend);
    AddAnimationClipToDescription(description, TurnClip("Wave", -LegacyAnimationGame::kWaveDegrees, -LegacyAnimationGame::kWaveDegrees, 2),
                                  kWave);

    StoredGameObject dancer;
    dancer.localID = kDancer;
    dancer.name = "Dancer";
    dancer.components = {{4, kDancer + 1}, {111, kDancer + 2}, {114, kDancer + 3}};
    fixture.Add(dancer);
    StoredTransform transform;
    transform.localID = kDancer + 1;
    transform.gameObject = kDancer;
    // The link is stored on both sides, here as a child and in the bone's transform as its father,
    // and both use transform IDs, not game object IDs.
    transform.children = {kBone + 1};
    fixture.Add(transform);
    StoredAnimationComponent animation;
    animation.gameObject = kDancer;
    animation.clips = {kBend, kWave};
    // Playback is left to the script, so no clip runs before it asks for one.
    animation.playAutomatically = false;
    AddAnimationComponentToDescription(description, animation, kDancer + 2);

    StoredGameObject bone;
    bone.localID = kBone;
    bone.name = "Bone";
    bone.components = {{4, kBone + 1}};
    fixture.Add(bone);
    StoredTransform boneTransform;
    boneTransform.localID = kBone + 1;
    boneTransform.gameObject = kBone;
    boneTransform.father = kDancer + 1;
    fixture.Add(boneTransform);

    StoredMonoBehaviour behaviour;
    behaviour.localID = kDancer + 3;
    behaviour.gameObject = kDancer;
    behaviour.script = kDancerScript;
    const StoredValueField field = StoredReferenceField("bone", kBone + 1, "Transform");
    // The type number works out to 4900 - 4925 - 1 = -26.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "LegacyDancer", {field}),
                                 kDancerType);
}
