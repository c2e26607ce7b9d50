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

void AddAudioMixerGame(SceneFileFixture& fixture)
{
    using namespace audiomixergame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kProbeScript, GameAssemblyScript("Demo", "MixerProbe"));

    // Master and Music, written into the scene file at once.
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
    behaviour.script = kProbeScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
