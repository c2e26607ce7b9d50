#include "Platform/Windows/Fixtures/HumanTraitGame.h"

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace humantraitgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kReaderScript = 4925;
constexpr SInt64 kReader = 7600;
// The script's stored type, as the demo's scripts number theirs.
constexpr SInt32 kReaderType = SInt32(4900 - kReaderScript - 1);
} // namespace humantraitgame

std::vector<int64_t> HumanTraitGameScriptIDs() { return {humantraitgame::kReaderScript}; }

void AddHumanTraitGame(SceneFileFixture& fixture)
{
    using namespace humantraitgame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kReaderScript, GameAssemblyScript("Demo", "HumanTraitReader"));

    StoredGameObject reader;
    reader.localID = kReader;
    reader.name = "TraitReader";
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
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "HumanTraitReader", {}),
                                 kReaderType);
}
