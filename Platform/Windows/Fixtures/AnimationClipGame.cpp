/*
 * Adds a legacy clip and one scripted object to a game's scene file, tied together by local IDs
 * alone. The script entry, the clip, the object with its transform, and the behaviour go in one
 * after another, and the behaviour's "clip" field carries the clip's ID. Every ID used must
 * therefore match the one its target is stored under.
 */
#include "Platform/Windows/Fixtures/AnimationClipGame.h"

#include "Runtime/Animation/Fixtures/AnimationClipFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace animationclipgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kReaderScript = 4930;
constexpr SInt64 kClip = 7400;
// The object takes three IDs in a row: 7410 for itself, 7411 for its transform and 7412 for its
// behaviour.
constexpr SInt64 kReader = 7410;
// The script's stored type, as the demo's scripts number theirs.
constexpr SInt32 kReaderType = SInt32(4900 - kReaderScript - 1);
} // namespace animationclipgame

std::vector<int64_t> AnimationClipGameScriptIDs() { return {animationclipgame::kReaderScript}; }

void AddAnimationClipGame(SceneFileFixture& fixture)
{
    using namespace animationclipgame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kReaderScript, GameAssemblyScript("Demo", "ClipReader"));

    StoredAnimationClip clip;
    clip.name = "Walk";
    clip.legacy = true;
    clip.sampleRate = AnimationClipGame::kFrameRate;
    Vector3Curve position;
    position.path = "Body";
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    // With the key at zero, this moves "Body" one unit along z in 1.5 seconds, which is 36 frames
    // at the clip's rate.
    position.curve.AddKey(KeyframeTpl<Vector3f>(AnimationClipGame::kLength, Vector3f(0, 0, 1)));
    // The list receives a copy, so both keys have to be in the curve by now.
    clip.positionCurves.push_back(position);
    AddAnimationClipToDescription(description, clip, kClip);

    StoredGameObject reader;
    reader.localID = kReader;
    reader.name = "Reader";
    // These IDs must equal those given to the transform and the behaviour below, which point back
    // through their gameObject members.
    reader.components = {{4, kReader + 1}, {114, kReader + 2}};
    fixture.Add(reader);
    StoredTransform transform;
    transform.localID = kReader + 1;
    transform.gameObject = kReader;
    fixture.Add(transform);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kReader + 2;
    behaviour.gameObject = kReader;
    behaviour.script = kReaderScript;
    const StoredValueField field = StoredReferenceField("clip", kClip, "AnimationClip");
    // The type number passed here works out as 4900 - 4930 - 1 = -31.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "ClipReader", {field}),
                                 kReaderType);
}
