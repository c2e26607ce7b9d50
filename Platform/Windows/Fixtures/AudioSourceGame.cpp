/*
 * Writes one script asset and two game objects: a listener, and a speaker that carries an audio
 * source and the script's behaviour. Each object goes in with the list of its components, followed
 * by the components themselves under the listed local IDs. The source gets no clip here, since the
 * script makes the clip when the game runs.
 */
#include "Platform/Windows/Fixtures/AudioSourceGame.h"

#include "Runtime/Audio/Fixtures/AudioSourceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace audiosourcegame
{
constexpr SInt64 kPlayerScript = 4950;
// The two bases sit ten apart because the IDs after each go to its components: 7301 and 7302 here,
// 7311 to 7313 for the speaker.
constexpr SInt64 kEars = 7300;
constexpr SInt64 kSpeaker = 7310;
} // namespace audiosourcegame

std::vector<int64_t> AudioSourceGameScriptIDs() { return {audiosourcegame::kPlayerScript}; }

void AddAudioSourceGame(SceneFileFixture& fixture)
{
    using namespace audiosourcegame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kPlayerScript, GameAssemblyScript("Demo", "AudioSourcePlayer"));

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
    // Playback has to wait until the script has made its clip, so the source must not start with
    // the scene.
    source.playOnAwake = false;
    source.panLevelCurve = {{0.0f, 0.0f}}; // 2D until the script blends it
    AddStoredAudioSource(fixture, kSpeaker + 2, kSpeaker, source);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kSpeaker + 3;
    behaviour.gameObject = kSpeaker;
    behaviour.script = kPlayerScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
