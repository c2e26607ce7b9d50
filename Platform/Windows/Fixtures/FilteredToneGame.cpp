#include "Platform/Windows/Fixtures/FilteredToneGame.h"

#include "Runtime/Audio/Fixtures/AudioMixerFixtures.h"
#include "Runtime/Audio/Fixtures/AudioSourceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace filteredtonegame
{
constexpr SInt64 kToneScript = 15400;
constexpr SInt64 kEars = 15410;
constexpr SInt64 kSpeaker = 15420;
constexpr SInt64 kMixer = 15440;
constexpr SInt64 kGroups = 15450;
constexpr SInt64 kSnapshots = 15460;
} // namespace filteredtonegame

std::vector<int64_t> FilteredToneGameScriptIDs() { return {filteredtonegame::kToneScript}; }

void AddFilteredToneGame(SceneFileFixture& fixture)
{
    using namespace filteredtonegame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kToneScript, GameAssemblyScript("Demo", "FilteredTone"));

    StoredAudioMixer mixer = MakeStoredAudioMixer(2);
    mixer.mixerID = kMixer;
    mixer.groupBase = kGroups;
    mixer.snapshotBase = kSnapshots;
    AddStoredAudioMixer(description, mixer);

    StoredGameObject ears;
    ears.localID = kEars;
    ears.name = "Ears";
    ears.components = {{4, kEars + 1}, {81, kEars + 2}};
    fixture.Add(ears);
    StoredTransform earsTransform;
    earsTransform.localID = kEars + 1;
    earsTransform.gameObject = kEars;
    fixture.Add(earsTransform);
    AddStoredAudioListener(fixture, kEars + 2, kEars);

    StoredGameObject speaker;
    speaker.localID = kSpeaker;
    speaker.name = "Speaker";
    speaker.components = {{4, kSpeaker + 1}, {82, kSpeaker + 2}, {114, kSpeaker + 3}};
    fixture.Add(speaker);
    StoredTransform speakerTransform;
    speakerTransform.localID = kSpeaker + 1;
    speakerTransform.gameObject = kSpeaker;
    fixture.Add(speakerTransform);
    StoredAudioSource source;
    source.playOnAwake = false;
    source.panLevelCurve = {{0.0f, 0.0f}}; // 2D
    source.outputGroup = kGroups + 1;      // "Music"
    AddStoredAudioSource(fixture, kSpeaker + 2, kSpeaker, source);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kSpeaker + 3;
    behaviour.gameObject = kSpeaker;
    behaviour.script = kToneScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
