/*
 * Stores a single scripted object in a fixture: the script asset, the game object, its transform
 * and the behaviour that ties the script to the object. The records are linked only by local IDs,
 * counted up from the object's own.
 */
#include "Platform/Windows/Fixtures/VRGame.h"

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace vrgame
{
// Beside the other games' local IDs.
constexpr SInt64 kProbeScript = 4935;
constexpr SInt64 kProbeObject = 7300;
} // namespace vrgame

std::vector<int64_t> VRGameScriptIDs() { return {vrgame::kProbeScript}; }

void AddVRGame(SceneFileFixture& fixture)
{
    using namespace vrgame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kProbeScript, GameAssemblyScript("Demo", "VRProbe"));
    StoredGameObject go;
    go.localID = kProbeObject;
    go.name = "VRProbe";
    // 7301 and 7302 have to match the localID of the transform and the behaviour below, which both
    // name 7300 as their owner in return.
    go.components = {{4, kProbeObject + 1}, {114, kProbeObject + 2}};
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = kProbeObject + 1;
    transform.gameObject = kProbeObject;
    fixture.Add(transform);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kProbeObject + 2;
    behaviour.gameObject = kProbeObject;
    behaviour.script = kProbeScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
