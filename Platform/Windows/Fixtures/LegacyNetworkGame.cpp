#include "Platform/Windows/Fixtures/LegacyNetworkGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace legacynetworkgame
{
// Beside the other games' local IDs.
constexpr SInt64 kPeerScript = 4921;
constexpr SInt64 kCube = 7600;
} // namespace legacynetworkgame

std::vector<int64_t> LegacyNetworkGameScriptIDs() { return {legacynetworkgame::kPeerScript}; }

void AddLegacyNetworkGame(SceneFileFixture& fixture)
{
    using namespace legacynetworkgame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kPeerScript, GameAssemblyScript("Demo", "LegacyNetPeer"));

    StoredGameObject go;
    go.localID = kCube;
    go.name = "Cube";
    go.components = {{4, kCube + 1}, {CLASS_ID(NetworkView), kCube + 2}, {114, kCube + 3}};
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = kCube + 1;
    transform.gameObject = kCube;
    fixture.Add(transform);
    // The script makes the transform the observed component as it starts.
    NetworkView& view = ProduceResetObjectToWrite<NetworkView>();
    view.SetStateSynchronization(kNetworkSyncReliableDelta);
    view.SetViewID(NetworkViewID::SceneID(1));
    AddOwnedComponentAndDelete(fixture, kCube + 2, view, kCube);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kCube + 3;
    behaviour.gameObject = kCube;
    behaviour.script = kPeerScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
