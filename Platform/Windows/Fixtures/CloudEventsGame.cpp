#include "Platform/Windows/Fixtures/CloudEventsGame.h"

#include "Platform/Windows/Fixtures/OneScriptObject.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace cloudeventsgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kSenderScript = 19800;
constexpr SInt64 kSender = 19810; // + 1 transform, + 2 the script
} // namespace cloudeventsgame

std::vector<int64_t> CloudEventsGameScriptIDs() { return {cloudeventsgame::kSenderScript}; }

void AddCloudEventsGame(SceneFileFixture& fixture)
{
    using namespace cloudeventsgame;
    AddMonoScriptToDescription(fixture.Description(), kSenderScript, GameAssemblyScript("Demo", "CloudEventSender"));
    AddOneScriptObject(fixture, kSender, kSenderScript, "CloudEvents");
}
