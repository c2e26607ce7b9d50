/*
 * Writes three separate script-driven games, one pair of functions to a game: the first returns
 * script local IDs, the second adds the script entries and one game object whose behaviours refer
 * to them. The logger game builds its object by hand because it carries two behaviours; the other
 * two hand that work to AddOneScriptObject. The games share no state, only one set of local ID
 * constants.
 */
#include "Platform/Windows/Fixtures/IMGUIGame.h"

#include "Platform/Windows/Fixtures/OneScriptObject.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace imguigame
{
// Beside the other games' local IDs.
constexpr SInt64 kLoggerScript = 14810;
constexpr SInt64 kLayoutlessScript = 14811;
// The object bases lie ten apart, so IDs counted up from this one, 14821 to 14823, stay clear of
// the next object at 14830.
constexpr SInt64 kObject = 14820;
constexpr SInt64 kClickerScript = 14812;
constexpr SInt64 kClickerObject = 14830;
constexpr SInt64 kAskerScript = 14813;
constexpr SInt64 kAskerObject = 14840;

} // namespace imguigame

// Keep this list in step with the scripts AddIMGUIGame registers.
std::vector<int64_t> IMGUIGameScriptIDs() { return {imguigame::kLoggerScript, imguigame::kLayoutlessScript}; }

void AddIMGUIGame(SceneFileFixture& fixture)
{
    using namespace imguigame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kLoggerScript, GameAssemblyScript("Demo", "GUILogger"));
    AddMonoScriptToDescription(description, kLayoutlessScript, GameAssemblyScript("Demo", "GUILayoutlessLogger"));
    StoredGameObject go;
    go.localID = kObject;
    go.name = "GUILogger";
    // 4 is the class ID of Transform and 114 that of MonoBehaviour. The local IDs must match the
    // records stored below, or the object would list components that do not exist.
    go.components = {{4, kObject + 1}, {114, kObject + 2}, {114, kObject + 3}};
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = kObject + 1;
    transform.gameObject = kObject;
    fixture.Add(transform);
    StoredMonoBehaviour logger;
    logger.localID = kObject + 2;
    logger.gameObject = kObject;
    logger.script = kLoggerScript;
    AddMonoBehaviourToDescription(description, logger);
    StoredMonoBehaviour layoutless;
    layoutless.localID = kObject + 3;
    layoutless.gameObject = kObject;
    layoutless.script = kLayoutlessScript;
    AddMonoBehaviourToDescription(description, layoutless);
}

std::vector<int64_t> IMGUIClickGameScriptIDs() { return {imguigame::kClickerScript}; }

void AddIMGUIClickGame(SceneFileFixture& fixture)
{
    using namespace imguigame;
    AddMonoScriptToDescription(fixture.Description(), kClickerScript, GameAssemblyScript("Demo", "GUIClicker"));
    // The behaviour finds its class through the script ID, so this must be the ID registered just
    // above.
    AddOneScriptObject(fixture, kClickerObject, kClickerScript, "GUIClicker");
}

std::vector<int64_t> AuthorizationGameScriptIDs() { return {imguigame::kAskerScript}; }

void AddAuthorizationGame(SceneFileFixture& fixture)
{
    using namespace imguigame;
    AddMonoScriptToDescription(fixture.Description(), kAskerScript, GameAssemblyScript("Demo", "AuthorizationAsker"));
    AddOneScriptObject(fixture, kAskerObject, kAskerScript, "AuthorizationAsker");
}
