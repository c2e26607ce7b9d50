/*
 * Writes the objects of a mixer tone scene into the fixture's description: a script asset, a
 * stored mixer, a listener object, and a speaker object with a source and a behaviour.
 * AddMixerToneScene does the work at the caller's local IDs, and AddAudioMixerGame calls it with
 * this game's own. The stored objects refer to each other by local ID alone, so an ID in a
 * component list has to match the one its component is added under.
 */
#include "Platform/Windows/Fixtures/AudioMixerGame.h"

#include "Runtime/Audio/Fixtures/AudioMixerFixtures.h"
#include "Runtime/Audio/Fixtures/AudioSourceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace audiomixergame
{
constexpr SInt64 kProbeScript = 4960;
constexpr SInt64 kEars = 7400;
constexpr SInt64 kSpeaker = 7410;
constexpr SInt64 kMixer = 7500;
constexpr SInt64 kGroups = 7510;
constexpr SInt64 kSnapshots = 7520;
} // namespace audiomixergame

std::vector<int64_t> AudioMixerGameScriptIDs() { return {audiomixergame::kProbeScript}; }

void AddMixerToneScene(SceneFileFixture& fixture, const MixerToneSceneIDs& ids, const char* scriptClass)
{
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, ids.script, GameAssemblyScript("Demo", scriptClass));

    // Master and Music, written into the scene file at once.
    StoredAudioMixer mixer = MakeStoredAudioMixer(2);
    mixer.mixerID = ids.mixer;
    mixer.groupBase = ids.groups;
    mixer.snapshotBase = ids.snapshots;
    AddStoredAudioMixer(description, mixer);

    StoredGameObject ears;
    ears.localID = ids.ears;
    ears.name = "Ears";
    // Pairs of class ID and local ID, 4 for the transform and 81 for the listener. With ears at
    // 7400 they are 7401 and 7402, the IDs used again below.
    ears.components = {{4, ids.ears + 1}, {81, ids.ears + 2}};
    fixture.Add(ears);
    StoredTransform earsTransform;
    earsTransform.localID = ids.ears + 1;
    earsTransform.gameObject = ids.ears;
    fixture.Add(earsTransform);
    AddStoredAudioListener(fixture, ids.ears + 2, ids.ears);

    StoredGameObject speaker;
    speaker.localID = ids.speaker;
    speaker.name = "Speaker";
    speaker.components = {{4, ids.speaker + 1}, {82, ids.speaker + 2}, {114, ids.speaker + 3}};
    fixture.Add(speaker);
    StoredTransform speakerTransform;
    speakerTransform.localID = ids.speaker + 1;
    speakerTransform.gameObject = ids.speaker;
    fixture.Add(speakerTransform);
    StoredAudioSource source;
    source.playOnAwake = false;
    source.panLevelCurve = {{0.0f, 0.0f}}; // 2D
    // Groups count up from the base with Master first, so a base of 7510 makes the source play
    // into 7511.
    source.outputGroup = ids.groups + 1;   // "Music"
    AddStoredAudioSource(fixture, ids.speaker + 2, ids.speaker, source);
    StoredMonoBehaviour behaviour;
    behaviour.localID = ids.speaker + 3;
    behaviour.gameObject = ids.speaker;
    behaviour.script = ids.script;
    AddMonoBehaviourToDescription(description, behaviour);
}

void AddAudioMixerGame(SceneFileFixture& fixture)
{
    using namespace audiomixergame;
    // The braces fill MixerToneSceneIDs by position and its members share one type, so two swapped
    // IDs would still compile.
    AddMixerToneScene(fixture, {kProbeScript, kEars, kSpeaker, kMixer, kGroups, kSnapshots}, "MixerProbe");
}
